// Linked into every test executable: each test starts from the process-wide state the previous
// one started from (parameters, registries, dump lists) and leaves it so, whatever it changed.
#include <memory>

#include <gtest/gtest.h>

#include "control/SettingsSnapshot.h"

namespace {

class IsolatingListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    snapshot_ = std::make_unique<SettingsSnapshot>();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { snapshot_.reset(); }

  std::unique_ptr<SettingsSnapshot> snapshot_;
};

const bool kListening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new IsolatingListener);
  return true;
}();

}  // namespace
