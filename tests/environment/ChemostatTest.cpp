// Without cells the vessel is a plain chemostat: each iteration renews the share f of the volume,
// so a nonspecific substrate follows c_n = c_in + (c_0 - c_in)(1 - f)^n and a specific one,
// which does not flow in, s_n = s_0 (1 - f)^n.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/ScriptRun.h"

namespace {

struct ChemostatCase {
  const char* name;
  double flow;
  double inflow;
  double nsStart;
  double ssStart;
  int iterations;
};

std::string text(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

void PrintTo(const ChemostatCase& c, std::ostream* os) { *os << c.name; }

class Chemostat : public Run, public ::testing::WithParamInterface<ChemostatCase> {};

TEST_P(Chemostat, FollowsTheClosedFormsOfDilution) {
  const ChemostatCase& c = GetParam();
  run({"DECLARE", "NONSPECIFIC = 1", "SPECIFIC = 1", "VOLUME = 2",
       "SUBSTRATES_NS = " + text(c.nsStart), "SUBSTRATES_SS = " + text(c.ssStart),
       "COMSUB = " + text(c.inflow), "FLOW = " + text(c.flow), "END DECLARE",
       "ITERATE = " + std::to_string(c.iterations)});
  const MiraHistory& history = processor->getHistory();
  ASSERT_EQ(history.nsConcentrationsLog.size(), static_cast<std::size_t>(c.iterations) + 1);
  for (int n = 0; n <= c.iterations; ++n) {
    const double kept = std::pow(1 - c.flow, n);
    const double ns = c.inflow + (c.nsStart - c.inflow) * kept;
    const double ss = c.ssStart * kept;
    EXPECT_NEAR(history.nsConcentrationsLog[n][0], ns, 1e-5 * std::max(1.0, std::abs(ns))) << n;
    EXPECT_NEAR(history.ssConcentrationsLog[n][0], ss, 1e-5 * std::max(1.0, std::abs(ss))) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Vessels, Chemostat,
    ::testing::Values(ChemostatCase{"FillsUpFromEmpty", 0.1, 10, 0, 5, 40},
                      ChemostatCase{"WashesOutTowardsTheInflow", 0.25, 2, 8, 1, 30},
                      ChemostatCase{"RenewsEverythingAtFullFlow", 1, 3, 9, 4, 3},
                      ChemostatCase{"HoldsStillWithoutFlow", 0, 3, 9, 4, 5},
                      ChemostatCase{"SlowFlowLongRun", 0.01, 1, 0, 2, 300}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
