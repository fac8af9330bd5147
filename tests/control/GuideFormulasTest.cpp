// The formulas docs/guide.md states, each checked against a run whose answer they give in closed
// form. Notation as in the guide: h the growth of a saturated LIEBIG cell, f the flow, d K_DEATH.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "control/Settings.h"
#include "populations/PolymorphPopulation.h"
#include "support/ScriptRun.h"

namespace {

// A vessel of one sugar, inflow `inflow`, and one LIEBIG population of one N allele `allele`.
Lines oneSugar(const std::string& inflow, const std::string& flow, const std::string& size,
               const std::string& death, const std::string& allele) {
  return {"DECLARE", "NONSPECIFIC = 1", "SPECIFIC = 0", "SUBSTRATES_NS = " + inflow,
          "SUBSTRATES_SS = 0", "VOLUME = 1", "FLOW = " + flow, "COMSUB = " + inflow,
          "MIN_P_SIZE = 1", "POPULATION = 1", "SIZE = " + size, "K_DEATH = " + death,
          "INCREASER = LIEBIG",
          "GENE_N = 1; allele_values: " + allele + "; allele_concentrations: 1", "END POP",
          "END DECLARE"};
}

// h_N(x, a) = (x / 5) / (x / (a + 4) + 1).
double hillN(double x, double a) { return (x / 5) / (x / (a + 4) + 1); }

class GuideFormula : public Run {
 protected:
  void iterate(Lines lines, int iterations) {
    lines.push_back("ITERATE = " + std::to_string(iterations));
    run(lines);
  }
  double size() const { return processor->getPopulationSet().getPopulation(0)->size; }
  double sugar() const { return processor->getEnvironment()->substrates.nsConcentrations[0]; }
};

// Saturated cells without death multiply by (1 + h)(1 - f) per iteration.
TEST_F(GuideFormula, SaturatedGrowthFactor) {
  const double h = hillN(1, 2);
  EXPECT_NEAR(h, 0.171429, 1e-6);
  iterate(oneSugar("10", "0.1", "1e6", "0", "2"), 10);
  EXPECT_NEAR(size() / 1e6, std::pow((1 + h) * 0.9, 10), 1e-5);
}

// f = h / (1 + h) is the wash-out flow: just below it a population grows, just above it declines.
TEST_F(GuideFormula, WashOutFlow) {
  const double washOut = hillN(1, 2) / (1 + hillN(1, 2));
  EXPECT_NEAR(washOut, 0.146341, 1e-6);
  iterate(oneSugar("10", std::to_string(washOut - 0.001), "1e6", "0", "2"), 100);
  EXPECT_GT(size(), 1e6);
  iterate(oneSugar("10", std::to_string(washOut + 0.001), "1e6", "0", "2"), 100);
  EXPECT_LT(size(), 1e6);
}

// N* = ((1 + h)(1 - f) - 1) / d for a lone saturated population.
TEST_F(GuideFormula, SteadyStateSize) {
  const double expected = ((1 + hillN(1, 2)) * 0.9 - 1) / 1e-13;
  EXPECT_NEAR(expected, 5.42857e11, 1e6);
  iterate(oneSugar("10", "0.1", "1e6", "1e-13", "2"), 1500);
  EXPECT_NEAR(size() / expected, 1, 1e-5);
}

// Without death a population draws the sugar down to the concentration at which it just breaks
// even: h(x*) = f / (1 - f), and the intake is x = 65.016 c / 0.999 (the stock kept from the
// iteration before adds 0.1 % of a 0.999 share), so c* = 0.999 x* / 65.016.
TEST_F(GuideFormula, BreakEvenConcentration) {
  const double a = 2, f = 0.1;
  const double h = f / (1 - f);
  const double x = h / (0.2 - h / (a + 4));
  const double intakePerConcentration = 5.4e-12 * 0.001 * 6.02e23 / 5e7;
  EXPECT_NEAR(intakePerConcentration, 65.016, 1e-9);
  const double breakEven = 0.999 * x / intakePerConcentration;
  iterate(oneSugar("0.05", "0.1", "1e6", "0", "2"), 3000);
  EXPECT_NEAR(sugar() / breakEven, 1, 2e-4) << sugar() << " vs " << breakEven;
  // Without the kept stock the constant would be 65.016 and c* 0.1 % higher.
  EXPECT_GT(std::abs(sugar() - x / intakePerConcentration), 5e-4 * breakEven);
}

// A vessel without cells fills from the inflow: c_n = c_in (1 - (1 - f)^n) from c_0 = 0.
TEST_F(GuideFormula, WashInOfACellFreeVessel) {
  iterate({"DECLARE", "NONSPECIFIC = 1", "SPECIFIC = 0", "SUBSTRATES_NS = 0",
           "SUBSTRATES_SS = 0", "VOLUME = 1", "FLOW = 0.1", "COMSUB = 10", "END DECLARE"},
          20);
  EXPECT_NEAR(sugar(), 10 * (1 - std::pow(0.9, 20)), 1e-4);
}

// A population scans 5.4e-12 litres per cell; below 1e-10 litres (about 18.5 cells) it is
// offered nothing, so it only washes out, by (1 - f), however rich the vessel.
TEST_F(GuideFormula, PopulationsBelowAboutEighteenCellsGetNoSubstrate) {
  EXPECT_NEAR(Settings::EPSYLON / 5.4e-12, 18.5, 0.02);
  iterate(oneSugar("10", "0.1", "18", "0", "2"), 1);
  EXPECT_NEAR(size(), 18 * 0.9, 1e-5);
  iterate(oneSugar("10", "0.1", "19", "0", "2"), 1);
  EXPECT_NEAR(size(), 19 * (1 + hillN(1, 2)) * 0.9, 1e-5);
}

}  // namespace
