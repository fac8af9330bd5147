#include "strategies/trophic/AlleleTerms.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Genomes.h"
#include "populations/PolymorphPopulation.h"
#include "strategies/trophic/IncreasersCollection.h"
#include "strategies/trophic/LiebigIncreaser.h"
#include "strategies/trophic/RidezAverFeedback.h"
#include "strategies/trophic/SemiInhibitoryIncreaser.h"

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Nine nonspecific and two specific substrates.
std::unique_ptr<PolymorphPopulation> populationOf(const PopulationGenome& genome,
                                                  const std::string& increaser, double size) {
  auto population = std::make_unique<PolymorphPopulation>(
      nullptr, SubstratesSet(9, 0.0f, 2, 0.0f, 1.0f), size, genome, 2e-7f, increaser, 1e7f,
      50.0f, 8.0f);
  population->flow = 0.15f;
  return population;
}

// Stocks that give cells intakes from about 0.3 to 6 capacities.
void feed(PolymorphPopulation& population) {
  population.capturedNS = {3e8 * population.size / 1e6, 1.7e9 * population.size / 1e6, 1.5e7};
  for (double stock : {2e8, 4e8, 1e8, 6e8, 3e8, 5e8}) population.capturedNS.push_back(stock);
  population.capturedSS = {2.4e7 * population.size / 1e6, 4.1e6};
}

struct Case {
  const char* name;
  PopulationGenome genome;
};

// Shares as small as 0.004 leave genotypes below the minimal size; substrates 0 and 1 make the
// semi-inhibitory strategy see an activator and an inhibitor.
std::vector<Case> genomes() {
  const auto n0 = gene(GENE_N, 0, {0.4f, 1.3f, 2.9f}, {0.004f, 0.5f, 0.496f});
  const auto n1 = gene(GENE_N, 1, {1.7f, 0.2f, 0.9f, 3.3f}, {0.3f, 0.2f, 0.1f, 0.4f});
  const auto n2 = gene(GENE_N, 2, {0.6f, 2.2f}, {0.45f, 0.55f});
  const auto s0 = gene(GENE_S, 0, {0.5f, 1.5f, 2.5f}, {0.2f, 0.7f, 0.1f});
  const auto s1 = gene(GENE_S, 1, {0.8f, 1.1f}, {0.6f, 0.4f});
  // A share of exactly 0 leaves whole rows of genotypes without cells (with n3 before the last
  // gene, one row of each plane of three rows, and the planes straddle the blocks of 16 rows).
  const auto n3 = gene(GENE_N, 0, {0.4f, 1.3f, 2.9f}, {0.0f, 0.5f, 0.5f});
  // More genes than the processor's sums keep side by side.
  std::vector<GeneticSpectrumVector> nine;
  for (int g = 0; g < 9; ++g) nine.push_back(gene(GENE_N, g, {0.5f + g, 1.5f}, {0.75f, 0.25f}));
  return {{"one N gene", genomeOf({n0})},
          {"a share of 0", genomeOf({n3, n1}, {s1})},
          {"a share of 0 in the gene before the last", genomeOf({n1, n0, n3, n2})},
          {"nine genes", genomeOf(nine)},
          {"N genes only", genomeOf({n0, n1, n2}, {}, {gene(GENE_P, 0, 1)})},
          {"S genes only", genomeOf({}, {s0, s1})},
          {"N and S genes", genomeOf({n0, n1}, {s1, s0}, {gene(GENE_P, 1, 1)})},
          {"no utilisation gene", genomeOf({}, {}, {gene(GENE_P, 0, 1)})},
          {"144 genotypes", genomeOf({n0, n1, n2}, {s0, s1})}};
}

// The terms change no bit of any step: sizes, shares and allele cells after several steps agree
// with the increaser called for every genotype (where the terms pay off: every genome for the
// Liebig strategies, the largest one for the others), and so do the terms when three threads
// share the rows of a step.
TEST(AlleleTerms, GiveTheBitsOfTheIncreaserCalledPerGenotype) {
  IncreasersCollection::initCollection();
  SemiInhibitoryIncreaser::numOfActivators = 1;
  for (const char* increaser : {"LIEBIG", "HILL_1_3_P", "SYMBIOTIC", "RUBEL_PENALTY", "INHIBITORY",
                                "RUBEL_P", "SEMI_INHIBITORY"}) {
    for (const Case& c : genomes()) {
      SCOPED_TRACE(std::string(increaser) + ", " + c.name);
      auto combined = populationOf(c.genome, increaser, 1e6);
      auto perGenotype = populationOf(c.genome, increaser, 1e6);
      perGenotype->processor->callIncreaserPerGenotype = true;
      auto shared = populationOf(c.genome, increaser, 1e6);
      shared->processor->rowThreads = 3;
      for (int step = 0; step < 4; ++step) {
        for (PolymorphPopulation* population : {combined.get(), perGenotype.get(), shared.get()}) {
          feed(*population);
          population->reproduceMPI(0);
        }
        for (PolymorphPopulation* population : {combined.get(), shared.get()}) {
          ASSERT_TRUE(sameBits(population->size, perGenotype->size))
              << population->size << " " << perGenotype->size;
          EXPECT_EQ(population->getGeneMap(), perGenotype->getGeneMap());
          // The shares come from the float sums, which the map's six digits may not tell apart.
          for (auto genes : {&PopulationGenome::genesN, &PopulationGenome::genesS}) {
            for (std::size_t g = 0; g < (population->genome.*genes).size(); ++g) {
              EXPECT_EQ((population->genome.*genes)[g].alleleConcentrations,
                        (perGenotype->genome.*genes)[g].alleleConcentrations);
            }
          }
          const auto& cells = population->processor->alleleCells;
          const auto& expected = perGenotype->processor->alleleCells;
          ASSERT_EQ(cells.size(), expected.size());
          for (std::size_t g = 0; g < cells.size(); ++g) {
            for (std::size_t a = 0; a < cells[g].size(); ++a) {
              EXPECT_TRUE(sameBits(cells[g][a], expected[g][a]));
            }
          }
        }
      }
    }
  }
}

// Every genotype's result, before the processor rounds it to float, has the increaser's bits.
TEST(AlleleTerms, CombineToTheIncreasersResultForEveryGenotype) {
  IncreasersCollection::initCollection();
  SemiInhibitoryIncreaser::numOfActivators = 1;
  const std::vector<double> nsCaptured = {3.1e8, 1.7e9, 1.5e7, 2e8, 4e8, 1e8, 6e8, 3e8, 5e8};
  const std::vector<double> ssCaptured = {2.4e7, 4.1e6};
  const double populationSize = 1e6;
  for (const char* name : {"LIEBIG", "LIEBIG_P", "SYMBIOTIC", "INHIBITORY", "RUBEL_P", "SEMI_INH"}) {
    std::unique_ptr<Increaser> increaser(IncreasersCollection::getInstance(name));
    const std::unique_ptr<AlleleTerms> terms = AlleleTerms::forIncreaser(*increaser);
    for (const Case& c : genomes()) {
      SCOPED_TRACE(std::string(name) + ", " + c.name);
      std::vector<float> values;
      std::vector<std::size_t> firstAllele;
      std::vector<int> substrates;
      for (const auto* list : {&c.genome.genesN, &c.genome.genesS}) {
        for (const GeneticSpectrumVector& g : *list) {
          firstAllele.push_back(values.size());
          values.insert(values.end(), g.alleleValues.begin(), g.alleleValues.end());
          substrates.push_back(g.subNum);
        }
      }
      firstAllele.push_back(values.size());
      AlleleTerms::Step step;
      step.nsGeneCount = static_cast<int>(c.genome.genesN.size());
      step.ssGeneCount = static_cast<int>(c.genome.genesS.size());
      step.prodGeneCount = static_cast<int>(c.genome.genesP.size());
      step.alleleValues = &values;
      step.firstAllele = &firstAllele;
      step.geneSubstrates = &substrates;
      step.nsCaptured = &nsCaptured;
      step.ssCaptured = &ssCaptured;
      step.deathRate = 2e-7f;
      step.flow = 0.15f;
      step.populationSize = populationSize;
      ASSERT_TRUE(terms->prepare(step));
      // The first allele of every gene but one, which takes each of its alleles in turn; the
      // genotype sizes run from below the minimal size to thousands of cells.
      const std::size_t genes = substrates.size();
      for (std::size_t turning = 0; turning < std::max<std::size_t>(genes, 1); ++turning) {
        const std::size_t count = genes == 0 ? 1 : firstAllele[turning + 1] - firstAllele[turning];
        for (std::size_t a = 0; a < count; ++a) {
          std::vector<float> alleles;
          for (std::size_t g = 0; g < genes; ++g) {
            const std::size_t allele = firstAllele[g] + (g == turning ? a : 0);
            terms->choose(g, allele);
            alleles.push_back(values[allele]);
          }
          for (double size : {3.0, 10.0, 123.456, 98765.4321}) {
            const double expected =
                increaser->calculate(size, step.nsGeneCount, step.ssGeneCount, step.prodGeneCount,
                                     alleles, substrates, nsCaptured, ssCaptured, step.deathRate,
                                     step.flow, populationSize);
            EXPECT_TRUE(sameBits(terms->result(size), expected)) << expected;
          }
        }
      }
    }
  }
}

// A row of genotypes computed at once has the bits of its genotypes computed one by one.
TEST(AlleleTerms, GiveARowTheBitsOfItsGenotypes) {
  IncreasersCollection::initCollection();
  SemiInhibitoryIncreaser::numOfActivators = 1;
  const std::vector<double> nsCaptured = {3.1e8, 1.7e9, 1.5e7};
  const std::vector<double> ssCaptured = {2.4e7, 4.1e6};
  const std::vector<float> values = {0.4f, 1.3f, 2.5f, 1.7f, 0.2f, 0.9f, 3.3f, 0.8f, 1.1f};
  // The last gene's shares: the second genotype has no cells, the third is below the minimum.
  const std::vector<float> shares = {0.3f, 0.0f, 1e-5f, 0.7f};
  for (const char* name : {"LIEBIG", "LIEBIG_P", "SYMBIOTIC", "INHIBITORY", "RUBEL_P", "SEMI_INH"}) {
    std::unique_ptr<Increaser> increaser(IncreasersCollection::getInstance(name));
    const std::unique_ptr<AlleleTerms> terms = AlleleTerms::forIncreaser(*increaser);
    // N0 (3 alleles), then the last gene on each substrate kind in turn.
    for (const auto& [nsGenes, substrates] :
         {std::pair<int, std::vector<int>>{2, {0, 1}}, {1, {0, 0}}, {1, {0, 1}}}) {
      SCOPED_TRACE(std::string(name) + ", last substrate " + std::to_string(substrates[1]));
      const std::vector<std::size_t> firstAllele = {0, 3, 7};
      AlleleTerms::Step step;
      step.nsGeneCount = nsGenes;
      step.ssGeneCount = 2 - nsGenes;
      step.alleleValues = &values;
      step.firstAllele = &firstAllele;
      step.geneSubstrates = &substrates;
      step.nsCaptured = &nsCaptured;
      step.ssCaptured = &ssCaptured;
      step.deathRate = 2e-7f;
      step.flow = 0.15f;
      step.populationSize = 1e6;
      ASSERT_TRUE(terms->prepare(step));
      for (std::size_t first = 0; first < 3; ++first) {
        terms->choose(0, first);
        for (bool roundSize : {true, false}) {
          for (double sizeBefore : {0.0, 40.0, 123456.7}) {
            float row[4];
            terms->rowResults(shares.data(), sizeBefore, roundSize, row);
            for (std::size_t i = 0; i < 4; ++i) {
              terms->choose(1, 3 + i);
              const double exact = sizeBefore * shares[i];
              const double size = roundSize ? static_cast<float>(exact) : exact;
              EXPECT_TRUE(sameBits(row[i], static_cast<float>(terms->result(size)))) << i;
            }
          }
        }
      }
    }
  }
}

// The nonspecific Hill response (exponent 1) skips the power function with the same bits.
TEST(AlleleTerms, TheHillResponseOfExponentOneHasTheBitsOfThePowerFunction) {
  std::mt19937_64 random(20261212);
  std::uniform_real_distribution<double> exponent(-30.0, 30.0);
  volatile double one = 1.0;  // so that the compiler calls the power function
  for (int i = 0; i < 200000; ++i) {
    const double x = std::exp(exponent(random));
    const double k = std::exp(exponent(random) / 10);
    const double withPow = std::pow(x / 5.0f, one) / (std::pow(x / (k + 4.0f), one) + 1);
    ASSERT_TRUE(sameBits(LiebigIncreaser::funcHillNonSpec(x, 1.0, k), withPow)) << x << " " << k;
  }
  EXPECT_TRUE(sameBits(LiebigIncreaser::funcHillNonSpec(3.0, 1.5, 2.0),
                       std::pow(3.0 / 5.0f, 1.5) / (std::pow(3.0 / (2.0 + 4.0f), 1.5) + 1)));
}

TEST(AlleleTerms, AGeneOnAMissingSubstrateStillFailsAsTheIncreaserDoes) {
  IncreasersCollection::initCollection();
  const PopulationGenome genome = genomeOf({gene(GENE_N, 12, {1.0f, 2.0f}, {0.5f, 0.5f})});
  for (const char* increaser : {"LIEBIG", "SYMBIOTIC"}) {
    SCOPED_TRACE(increaser);
    auto grown = populationOf(genome, increaser, 1e6);
    EXPECT_THROW(grown->reproduceMPI(0), std::out_of_range);
    // Genotypes of 7.5 cells are below the minimal size: the increaser reads nothing.
    auto tiny = populationOf(genome, increaser, 15);
    EXPECT_NO_THROW(tiny->reproduceMPI(0));
    EXPECT_EQ(tiny->size, 0.0);
  }
}

// A class derived from a built-in increaser may compute anything: it is called per genotype.
class ShiftedLiebig : public LiebigIncreaser {
 public:
  double calculate(double genotypeSize, int, int, int, const std::vector<float>&,
                   const std::vector<int>&, const std::vector<double>&,
                   const std::vector<double>&, float, float, double) override {
    return genotypeSize + 1.0;
  }
};

TEST(AlleleTerms, ExistOnlyForTheBuiltInClassesThemselves) {
  IncreasersCollection::initCollection();
  for (const char* name : {"LIEBIG", "LIEBIG_P", "SYMBIOTIC", "INHIBITORY", "RUBEL_P", "SEMI_INH"}) {
    std::unique_ptr<Increaser> increaser(IncreasersCollection::getInstance(name));
    EXPECT_NE(AlleleTerms::forIncreaser(*increaser), nullptr) << name;
  }
  EXPECT_EQ(AlleleTerms::forIncreaser(ShiftedLiebig()), nullptr);
  EXPECT_EQ(AlleleTerms::forIncreaser(RidezAverFeedback()), nullptr);

  auto population = populationOf(genomeOf({gene(GENE_N, 0, {1.0f, 2.0f}, {0.5f, 0.5f})}),
                                 "LIEBIG", 1000);
  population->processor->setIncreaser("SYMBIOTIC");
  population->processor->increaser.reset(new ShiftedLiebig);
  feed(*population);
  population->reproduceMPI(0);
  EXPECT_EQ(population->size, 1002.0);
}

}  // namespace
