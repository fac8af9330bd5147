// ADD_CELLS: inoculating cells of a population during the run, and invasion from rare.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/Settings.h"
#include "populations/PolymorphPopulation.h"
#include "support/ScriptRun.h"

namespace {

Lines join(Lines lines, const Lines& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// One sugar; P1 a LIEBIG population with N alleles 1 and 2, P2 a phage.
Lines community(const std::string& sugar, const std::string& flow) {
  return {"DECLARE",
          "NONSPECIFIC = 1",
          "SPECIFIC = 0",
          "SUBSTRATES_NS = " + sugar,
          "SUBSTRATES_SS = 0",
          "VOLUME = 1",
          "FLOW = " + flow,
          "COMSUB = " + sugar,
          "POPULATION = 1",
          "SIZE = 1000",
          "INCREASER = LIEBIG",
          "GENE_N = 1; allele_values: 1, 2; allele_concentrations: 0.5, 0.5",
          "END POP",
          "PHAGE = 2",
          "SIZE = 1e6",
          "GENE_V = 1; allele_values: 1; allele_concentrations: 1",
          "END PHAGE",
          "END DECLARE",
          "MUTATION = pop: 1; gene_type: N; sub_num: 0; from: 1; to: 3; count: 0.5"};
}

class AddCells : public Run {
 protected:
  PolymorphPopulation& first() { return *processor->getPopulationSet().populations.at(0); }
  std::vector<float> alleles() { return first().genome.genesN.at(0).alleleValues; }
  std::string events() const { return dir.read("events.txt"); }
};

// Without sugar and with half the vessel renewed per iteration the population dies out.
TEST_F(AddCells, ALivingPopulationGainsCellsWithItsCurrentSpectra) {
  run(join(community("0", "0.5"), {"ADD_CELLS = pop: 1; size: 500"}));
  EXPECT_DOUBLE_EQ(first().size, 1500);
  EXPECT_EQ(alleles(), (std::vector<float>{1, 2, 3}));
  EXPECT_NE(events().find("Iter 0:\t500 cells added to population 1\n"), std::string::npos)
      << events();
}

TEST_F(AddCells, AnExtinctPopulationComesBackWithTheSpectraItWasCreatedWith) {
  run(join(community("0", "0.5"), {"ITERATE = 10", "add_cells = POP: 1; SIZE: 2e3"}));
  EXPECT_LT(first().size - 2000, Settings::POPULATION_MIN_SIZE);
  EXPECT_GE(first().size, 2000);
  EXPECT_EQ(alleles(), (std::vector<float>{1, 2}));
  EXPECT_EQ(first().genome.genesN.at(0).alleleConcentrations, (std::vector<float>{0.5f, 0.5f}));
  EXPECT_NE(events().find("Iter 10:\t2000 cells added to population 1 (it was below the minimal "
                          "size: they carry the spectra it was created with)\n"),
            std::string::npos)
      << events();
}

struct RefusalCase {
  const char* command;
  const char* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.command; }

class AddCellsRefusal : public AddCells, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AddCellsRefusal, NamesTheScriptLineAndChangesNothing) {
  run(join(community("0", "0.5"), {GetParam().command}));
  EXPECT_DOUBLE_EQ(first().size, 1000);
  EXPECT_DOUBLE_EQ(processor->getPopulationSet().populations.at(1)->size, 1e6);
  EXPECT_NE(log().find(std::string("Warning! Script line 20: ADD_CELLS: ") + GetParam().reason +
                       " (command ignored)\n"),
            std::string::npos)
      << log();
  EXPECT_EQ(events().find("added to population"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, AddCellsRefusal,
    ::testing::Values(
        RefusalCase{"ADD_CELLS = pop: 3; size: 10", "there is no population 3 (the community has 2 populations)"},
        RefusalCase{"ADD_CELLS = pop: 0; size: 10", "there is no population 0 (the community has 2 populations)"},
        RefusalCase{"ADD_CELLS = pop: 2; size: 10",
                    "population 2 is a phage population (ADD_PHAGE adds phages)"},
        RefusalCase{"ADD_CELLS = pop: 1; size: 0", "SIZE must be greater than 0, not 0"},
        RefusalCase{"ADD_CELLS = pop: 1; size: -5", "SIZE must be greater than 0, not -5"},
        RefusalCase{"ADD_CELLS = pop: 1; size: inf", "SIZE is not finite"},
        RefusalCase{"ADD_CELLS = pop: 1; size: nan", "SIZE is not finite"},
        RefusalCase{"ADD_CELLS = pop: 1", "no SIZE given"},
        RefusalCase{"ADD_CELLS = size: 10", "no POP given"},
        RefusalCase{"ADD_CELLS = pop: x; size: 10", "POP unreadable"}));

// Invasion from rare. A LIEBIG population with one N gene of allele a, at intake x, grows by
// (1 + h)(1 - f) per iteration while it is rare, h = (x / 5) / (x / (a + 4) + 1), and x is
// kScan x c for sugar at concentration c in a vessel that is not over-scanned. Its break-even
// concentration c*(a) solves (1 + h)(1 - f) = 1. The resident (allele 2) holds the sugar at
// some level c_R; an invader added then washes out when c_R < c*(a) and grows otherwise.
constexpr double kFlow = 0.1;
constexpr double kDeath = 1e-13;
const double kScan = 5.4e-12 * 0.001 * 6.02e23 / 5e7;  // intake per unit of concentration

double growthTerm(double intake, double allele) {
  return (intake / 5) / (intake / (allele + 4) + 1);
}

double breakEven(double allele) {
  const double h = kFlow / (1 - kFlow);
  return h / (0.2 - h / (allele + 4)) / kScan;
}

Lines invasion(double invaderAllele, int afterwards) {
  return {"DECLARE", "NONSPECIFIC = 1", "SPECIFIC = 0", "SUBSTRATES_NS = 0.01",
          "SUBSTRATES_SS = 0", "VOLUME = 1", "FLOW = 0.1", "COMSUB = 0.02",
          "POPULATION = 1", "SIZE = 1e6", "K_DEATH = 1e-13", "INCREASER = LIEBIG",
          "GENE_N = 1; allele_values: 2; allele_concentrations: 1", "END POP",
          // The invader, declared empty; its immunity gene only tells it apart from P1.
          "POPULATION = 2", "SIZE = 0", "K_DEATH = 1e-13", "INCREASER = LIEBIG",
          "GENE_N = 1; allele_values: " + std::to_string(invaderAllele) +
              "; allele_concentrations: 1",
          "GENE_I = 1; allele_values: 1; allele_concentrations: 1", "END POP", "END DECLARE",
          "ITERATE = 3000", "ADD_CELLS = pop: 2; size: 1000",
          "ITERATE = " + std::to_string(afterwards)};
}

struct InvasionCase {
  double allele;
  bool invades;
};

void PrintTo(const InvasionCase& c, std::ostream* os) { *os << "invader allele " << c.allele; }

class Invasion : public Run, public ::testing::WithParamInterface<InvasionCase> {
 protected:
  double invader(std::size_t iteration) const {
    return processor->getHistory().popSizesLog.at(iteration).at(1);
  }
};

TEST_P(Invasion, FollowsFromTheBreakEvenConcentrations) {
  const InvasionCase& c = GetParam();
  run(invasion(c.allele, 3000));
  const double resident = processor->getHistory().nsConcentrationsLog.at(3000).at(0);
  EXPECT_EQ(resident > breakEven(c.allele), c.invades)
      << "c_R " << resident << ", c* " << breakEven(c.allele);
  // The first iteration of the added cells: no stock held yet, death d x X x N.
  const double rate = (1 + growthTerm(kScan * resident, c.allele)) * (1 - kFlow);
  EXPECT_NEAR(invader(3001), 1000 * rate - kDeath * 1000 * 1000, 1e-5 * 1000);
  EXPECT_EQ(invader(3001) > 1000, c.invades);
  if (c.invades) {
    EXPECT_GT(invader(6000), 1e9);
  } else {
    EXPECT_LT(invader(6000), Settings::POPULATION_MIN_SIZE);
  }
}

INSTANTIATE_TEST_SUITE_P(Alleles, Invasion,
                         ::testing::Values(InvasionCase{0, false}, InvasionCase{8, true}));

}  // namespace
