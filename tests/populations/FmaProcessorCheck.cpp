// Linked into the tests of the growth paths built for processors with fused multiply-add: on a
// processor without it they are skipped.
#include <gtest/gtest.h>

namespace {

class FmaProcessorCheck : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!__builtin_cpu_supports("fma")) GTEST_SKIP() << "this processor has no FMA instructions";
  }
};

const bool kChecking = [] {
  ::testing::AddGlobalTestEnvironment(new FmaProcessorCheck);
  return true;
}();

}  // namespace
