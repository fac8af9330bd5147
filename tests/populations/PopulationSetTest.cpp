#include "populations/PopulationSet.h"

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "control/Settings.h"
#include "environment/Environment.h"
#include "genetics/StochasticUtils.h"
#include "populations/InfectedPolymorphPopulation.h"
#include "populations/PhagePolymorphPopulation.h"
#include "populations/PolymorphPopulation.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"
#include "support/CerrCapture.h"
#include "support/PluginExtension.h"
#include "support/TempWorkDir.h"

namespace {

using Genes = std::vector<GeneticSpectrumVector>;

PopulationGenome cellGenome(const char* strategy, int nsGene) {
  return PopulationGenome(strategy, "", {GeneticSpectrumVector(nsGene, 1.0f, GENE_N, "N")}, {}, {},
                          {});
}

Genes phageGenes(int subNum) { return {GeneticSpectrumVector(subNum, 1.0f, GENE_V, "Virus")}; }

class PopulationSetTest : public ::testing::Test {
 protected:
  // Every growth step on every thread allowed, but the second, whatever the machine's load: the
  // steps compared with one thread are always worthwhile and every core is free.
  void growOnEveryThreadAllowed() {
    AdaptiveThreadCount::Tuning always;
    always.worthwhile = std::numeric_limits<double>::infinity();
    set.chooseGrowthThreads(AdaptiveThreadCount(always), [] { return 1 << 20; });
  }

  static void SetUpTestSuite() {
    IncreasersCollection::initCollection();
    SynthesisStrategies::initStrategies();
  }

  PolymorphPopulation* declare(const PopulationGenome& genome, double size) {
    EXPECT_TRUE(set.addNewPopulation(genome, size, 0.0f, 1e7f, 5e7f, 5e5f, "LIEBIG", substrates));
    return set.populations.back();
  }

  // A vessel of volume 1, so that the infection rate is K * phages * cells.
  Environment& vessel() {
    environment = std::make_unique<Environment>(&set, substrates, 0.1f, inflow, 1.0f);
    set.setEnvironment(environment.get(), true);
    return *environment;
  }

  SubstratesSet substrates{2, 1.0f, 1, 0.0f, 1.0f};
  std::vector<float> inflow{1.0f, 1.0f};
  PopulationSet set;
  std::unique_ptr<Environment> environment;
};

TEST_F(PopulationSetTest, DeclaringAKnownGenomeCodeIsRefusedWithItsThreeLines) {
  declare(cellGenome("LIEBIG", 0), 100);
  CerrCapture capture;
  EXPECT_FALSE(set.addNewPopulation(cellGenome("LIEBIG", 0), 50, 0.0f, 1e7f, 5e7f, 5e5f, "LIEBIG",
                                    substrates));
  std::ostringstream code;
  code << cellGenome("LIEBIG", 0).genomeID;
  EXPECT_EQ(capture.text(), "Can't add a population, use another addNewPopulation method\n"
                            "it->first = " + code.str() + "\tit->second = 0\n" + code.str() +
                                " == " + code.str() + " ? 1\n");
  EXPECT_EQ(set.size(), 1u);
}

TEST_F(PopulationSetTest, PopulationsAreNumberedInOrderAndFiledByCode) {
  declare(cellGenome("LIEBIG", 0), 100);
  declare(cellGenome("LIEBIG", 1), 50);
  ASSERT_TRUE(set.addPhagePopulation(phageGenes(2), 1e6, nullptr));
  EXPECT_EQ(set.getPopulation(1)->popNumber, 1);
  EXPECT_EQ(set.indexByCode.at(cellGenome("LIEBIG", 1).genomeID), 1);
  EXPECT_TRUE(set.isPhage(2));
  EXPECT_FALSE(set.isPhage(1));
  EXPECT_EQ(set.getPopSizes(), std::vector<double>({100, 50, 1e6}));
  EXPECT_EQ(set.getTotalPopulationSize(), 150);
  EXPECT_THROW(set.getPopulation(3), std::out_of_range);

  std::ostringstream codes;
  set.printPopCodes(codes);
  EXPECT_EQ(codes.str(), "Polymorph populations codes\n"
                         "P1:\t| 1 0 | 0 | 0 | immune: 0 | phages: 0 |\n"
                         "P2:\t| 0 1 | 0 | 0 | immune: 0 | phages: 0 |\n"
                         "P3:\t| | | | immune: 0 | phages: 4 |\n");
}

TEST_F(PopulationSetTest, DerivedCellsJoinTheirCodeOrFoundAPopulation) {
  PolymorphPopulation* parent = declare(cellGenome("LIEBIG", 0), 1000);
  vessel();
  EXPECT_FALSE(set.addNewPopulation(cellGenome("LIEBIG", 0), 9.99, *parent));
  EXPECT_EQ(parent->size, 1000);
  EXPECT_FALSE(set.addNewPopulation(cellGenome("LIEBIG", 0), 200, *parent));
  EXPECT_EQ(parent->size, 1200);
  ASSERT_TRUE(set.addNewPopulation(cellGenome("LIEBIG", 1), 300, *parent));
  PolymorphPopulation* derived = set.populations.back();
  EXPECT_EQ(derived->size, 300);
  EXPECT_EQ(derived->increaserName, "LIEBIG");
  EXPECT_EQ(derived->environment, environment.get());
  EXPECT_EQ(set.size(), 2u);
}

TEST_F(PopulationSetTest, PhagesOfOneKindShareOnePopulation) {
  Environment& vesselRef = vessel();
  EXPECT_FALSE(set.addPhagePopulation(phageGenes(1), 9, &vesselRef));
  ASSERT_TRUE(set.addPhagePopulation(phageGenes(1), 1000, &vesselRef));
  EXPECT_FALSE(set.addPhagePopulation(phageGenes(1), 500, &vesselRef));
  ASSERT_TRUE(set.addPhagePopulation(phageGenes(3), 100, &vesselRef));
  EXPECT_EQ(set.getPopSizes(), std::vector<double>({1500, 100}));
  EXPECT_EQ(set.populations[0]->genome.genomeID.v, 2);
  EXPECT_EQ(set.populations[0]->genome.genomeID.c, std::vector<int>({0}));
  EXPECT_EQ(set.populations[1]->genome.genomeID.v, 8);
  EXPECT_EQ(set.populations[1]->flow, 0.1f);
  EXPECT_EQ(set.phages.size(), 2u);
}

// One phage population of 1e9 particles and one host of 1e8 cells in a vessel of volume 1:
// x = 1e17, 20 cells and 20 particles change hands.
TEST_F(PopulationSetTest, InfectionMovesCellsIntoAnInfectedPopulation) {
  PolymorphPopulation* host = declare(cellGenome("LIEBIG", 0), 1e8);
  vessel();
  ASSERT_TRUE(set.addPhagePopulation(phageGenes(1), 1e9, environment.get()));
  set.infectionProcess();
  ASSERT_EQ(set.size(), 3u);
  EXPECT_DOUBLE_EQ(host->size, 1e8 - 20);
  EXPECT_DOUBLE_EQ(set.populations[1]->size, 1e9 - 20);
  PolymorphPopulation* infected = set.populations[2];
  EXPECT_DOUBLE_EQ(infected->size, 20);
  EXPECT_EQ(set.infected, std::vector<PolymorphPopulation*>({infected}));
  PopulationGenomeID expected = host->genome.genomeID;
  expected.v = 2;
  EXPECT_EQ(infected->genome.genomeID, expected);
  EXPECT_EQ(set.indexByCode.at(expected), 2);

  // A second infection of the same host by the same phage joins the infected population.
  set.infectionProcess();
  EXPECT_EQ(set.size(), 3u);
  EXPECT_NEAR(infected->size, 40, 1e-5);
}

TEST_F(PopulationSetTest, TooFewInfectedCellsFoundNothingButStillCost) {
  PolymorphPopulation* host = declare(cellGenome("LIEBIG", 0), 1e8);
  vessel();
  ASSERT_TRUE(set.addPhagePopulation(phageGenes(1), 4e8, environment.get()));  // 8 cells
  set.infectionProcess();
  EXPECT_EQ(set.size(), 2u);
  EXPECT_DOUBLE_EQ(host->size, 1e8 - 8);
  EXPECT_DOUBLE_EQ(set.populations[1]->size, 4e8 - 8);
}

TEST_F(PopulationSetTest, AHostLeftAtTheMinimalSizeDiesOut) {
  // With the rate raised to 1e-9, 2e9/3 particles infect 20 of 30 cells, leaving exactly 10.
  const double savedRate = Settings::K_N_PHAGE;
  Settings::K_N_PHAGE = 1e-9;
  PolymorphPopulation* host = declare(cellGenome("LIEBIG", 0), 30);
  vessel();
  ASSERT_TRUE(set.addPhagePopulation(phageGenes(1), 2e9 / 3, environment.get()));
  set.infectionProcess();
  Settings::K_N_PHAGE = savedRate;
  EXPECT_EQ(host->size, 0);
  EXPECT_NEAR(set.populations.back()->size, 20, 1e-9);
}

TEST_F(PopulationSetTest, CopiesShareThePopulationsAndNeverFreeThemTwice) {
  declare(cellGenome("LIEBIG", 0), 100);
  auto copy = std::make_unique<PopulationSet>(set);
  EXPECT_EQ(copy->populations, set.populations);
  copy.reset();
  EXPECT_EQ(set.populations[0]->size, 100);  // still alive after the copy went
  PopulationSet survivor(set);
  set = PopulationSet();
  EXPECT_EQ(survivor.populations[0]->size, 100);  // alive as long as a set holds it
}

// Two populations on one sugar, the first susceptible to a phage, in a vessel renewed by the
// flow: a hundred full iterations keep every size and concentration finite and non-negative.
TEST_F(PopulationSetTest, ACommunityWithAPhageRunsAHundredIterations) {
  StochasticUtils::seed(11);
  declare(cellGenome("LIEBIG", 0), 1e8);
  PopulationGenome immune("LIEBIG", "", {GeneticSpectrumVector(0, 0.8f, GENE_N, "N")}, {}, {},
                          {GeneticSpectrumVector(1, 1.0f, GENE_I, "Immune")});
  declare(immune, 1e8);
  substrates = SubstratesSet(2, 10.0f, 1, 0.0f, 1.0f);
  inflow = {10.0f, 10.0f};
  vessel();
  ASSERT_TRUE(set.addPhagePopulation(phageGenes(1), 1e9, environment.get()));
  CerrCapture quiet;
  for (int i = 0; i < 100; ++i) environment->doIteration();
  EXPECT_GT(set.size(), 3u);  // infected cells appeared
  EXPECT_GT(set.infected.size(), 0u);
  for (double size : set.getPopSizes()) {
    EXPECT_TRUE(std::isfinite(size) && size >= 0) << size;
  }
  for (float c : environment->substrates.nsConcentrations) EXPECT_TRUE(std::isfinite(c) && c >= 0);
  EXPECT_GT(set.populations[1]->size, 1e8);  // the immune population grew
}

// Throws for the population it was given to; no members, as Increaser has no virtual destructor.
template <int population>
class ThrowingIncreaser : public Increaser {
 public:
  double calculate(double, int, int, int, const std::vector<float>&, const std::vector<int>&,
                   const std::vector<double>&, const std::vector<double>&, float, float,
                   double) override {
    throw std::out_of_range("population " + std::to_string(population));
  }
};

// Six populations of 1728 genotypes (3 genes of 12 alleles), enough for the growth steps to run
// in parallel, under the strategies of the names given in turn; the first has a fourth gene, and
// with 20736 genotypes, most of the step, its rows are shared by the threads.
class ParallelGrowth : public PopulationSetTest {
 protected:
  static constexpr int POPULATIONS = 6;

  void SetUp() override {
    substrates = SubstratesSet(POPULATIONS + 2, 1.0f, 1, 0.0f, 1.0f);
    const char* strategies[] = {"LIEBIG", "SYMBIOTIC", "INHIBITORY", "LIEBIG_P", "RUBEL_P",
                                "SEMI_INHIBITORY"};
    for (int p = 0; p < POPULATIONS; ++p) {
      Genes genes;
      for (int g = p; g < p + (p == 0 ? 4 : 3); ++g) {
        std::vector<float> values, shares;
        for (int a = 0; a < 12; ++a) {
          values.push_back(0.3f + 0.17f * a + 0.01f * g);
          shares.push_back((1.0f + a % 5) / 36.0f);
        }
        genes.emplace_back(g, values, shares, GENE_N, "N" + std::to_string(g));
      }
      ASSERT_TRUE(set.addNewPopulation(PopulationGenome(strategies[p], "", genes, {}, {}, {}),
                                       1e7 * (p + 1), 1e-9f, 1e7f, 5e7f, 5e5f, strategies[p],
                                       substrates));
    }
    ASSERT_GE((POPULATIONS - 1) * 1728.0 + 20736, PopulationSet::MIN_PARALLEL_GENOTYPES);
  }
  void TearDown() override { numberOfCores = 0; }

  // Three steps on `threads` threads (the second on one); every population's size (all digits)
  // and gene map.
  std::string grow(int threads) {
    numberOfCores = threads;
    growOnEveryThreadAllowed();
    std::ostringstream record;
    record.precision(17);
    for (int step = 0; step < 3; ++step) {
      for (PolymorphPopulation* population : set.populations) {
        for (std::size_t k = 0; k < population->capturedNS.size(); ++k) {
          population->capturedNS[k] = 5e7 * population->size * (0.5 + 0.4 * k);
        }
      }
      set.reproduceAll(set.getTotalPopulationSize());
      for (PolymorphPopulation* population : set.populations) {
        record << population->size << ' ' << population->getGeneMap() << '\n';
      }
    }
    return record.str();
  }
};

TEST_F(ParallelGrowth, ResultsDoNotDependOnTheThreadCount) {
  const std::string oneThread = grow(1);
  for (int threads : {2, 4}) {
    set = PopulationSet();
    SetUp();
    EXPECT_EQ(grow(threads), oneThread) << threads << " threads";
  }
}

TEST_F(ParallelGrowth, MessagesAndTheFirstFailureComeInPopulationOrder) {
  auto outcome = [this](int threads) {
    set = PopulationSet();
    SetUp();
    set.populations[0]->processor->increaser.reset();
    set.populations[2]->processor->increaser.reset(new ThrowingIncreaser<3>);
    set.populations[4]->processor->increaser.reset(new ThrowingIncreaser<5>);
    set.populations[5]->processor->increaser.reset();
    CerrCapture capture;
    std::string failure;
    try {
      grow(threads);
    } catch (const std::out_of_range& error) {
      failure = error.what();
    }
    return failure + "|" + capture.text();
  };
  const std::string expected =
      "population 3|No increaser for population 1 (LIEBIG): its size is kept unchanged\n";
  EXPECT_EQ(outcome(1), expected);
  EXPECT_EQ(outcome(2), expected);
  EXPECT_EQ(outcome(4), expected);
}

// Two populations of 4096 genotypes (3 genes of 16 alleles), enough for the growth steps to run
// in parallel, under a plug-in strategy that counts the calls made while another was in progress.
class PluginGrowth : public PopulationSetTest {
 protected:
  void TearDown() override { numberOfCores = 0; }

  // The overlapping calls seen in a step on two threads and one on one.
  double overlapsOnTwoThreads(const char* library, const std::string& name) {
    dir.install(library, "trophic", "lib" + name + PLUGIN_EXTENSION);
    {
      CerrCapture loading;
      IncreasersCollection::initCollection();
    }
    substrates = SubstratesSet(5, 1.0f, 1, 0.0f, 1.0f);
    for (int p = 0; p < 2; ++p) {
      Genes genes;
      for (int g = p; g < p + (p == 0 ? 4 : 3); ++g) {
        std::vector<float> values(16), shares(16, 1.0f / 16);
        for (int a = 0; a < 16; ++a) values[a] = 0.3f + 0.1f * a;
        genes.emplace_back(g, values, shares, GENE_N, "N" + std::to_string(g));
      }
      EXPECT_TRUE(set.addNewPopulation(PopulationGenome(name, "", genes, {}, {}, {}), 1e7, 1e-9f,
                                       1e7f, 5e7f, 5e5f, name, substrates));
    }
    numberOfCores = 2;
    growOnEveryThreadAllowed();
    for (int step = 0; step < 2; ++step) set.reproduceAll(set.getTotalPopulationSize());
    return set.populations[0]->processor->increaser->calculate(-1, 0, 0, 0, {}, {}, {}, {}, 0, 0,
                                                               0);
  }

  TempWorkDir dir;
};

TEST_F(PluginGrowth, APluginThatDeclaresNothingIsNeverCalledConcurrently) {
  EXPECT_EQ(overlapsOnTwoThreads(SERIAL_OVERLAP_PLUGIN, "SERIAL_OVERLAP"), 0);
  EXPECT_FALSE(IncreasersCollection::mayRunConcurrently("SERIAL_OVERLAP"));
}

// The same community reaches the parallel path: a plug-in that declares it may be called
// concurrently is.
TEST_F(PluginGrowth, APluginThatDeclaresConcurrencyIsCalledFromTwoThreads) {
  EXPECT_GT(overlapsOnTwoThreads(CONCURRENT_OVERLAP_PLUGIN, "CONCURRENT_OVERLAP"), 0);
  EXPECT_TRUE(IncreasersCollection::mayRunConcurrently("CONCURRENT_OVERLAP"));
}

}  // namespace
