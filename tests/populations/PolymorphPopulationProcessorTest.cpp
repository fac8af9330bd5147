/*
 * Tests the processor's genotype loop, which visits every combination of the N and S genes'
 * alleles, hands each genotype's share of the cells to the increaser and rebuilds the size and
 * allele shares from the results. A RecordingIncreaser stores each call through static pointers.
 * GenotypeLoop points them at its own calls and rule in SetUp and clears them in TearDown, so the
 * recorder works only inside that fixture. Hand-worked cases check arguments, order and sums.
 * GenotypeLoopShapes compares many gene shapes with plainLoop, a plain recursion whose results
 * sumsOf adds in the order plainBlockedSums takes.
 */
#include "populations/PolymorphPopulationProcessor.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "populations/PolymorphPopulation.h"
#include "strategies/trophic/InhibitoryIncreaser.h"
#include "support/CerrCapture.h"
#include "support/Genomes.h"
#include "support/PlainBlockedSums.h"

namespace {

// One copy of every argument of a calculate call, in parameter order, so tests can read them after
// the loop.
struct IncreaserCall {
  double genotypeSize;
  int nsGeneCount, ssGeneCount, prodGeneCount;
  std::vector<float> alleles;
  std::vector<int> substrates;
  std::vector<double> nsCaptured, ssCaptured;
  float deathRate, flow;
  double populationSize;
};

// Records every call and answers with `rule`. Owned through Increaser*, which has no virtual
// destructor, so it keeps no members of its own.
class RecordingIncreaser : public Increaser {
 public:
  // Both are null outside GenotypeLoop and must be set before any calculate call, which
  // dereferences them.
  static std::vector<IncreaserCall>* calls;
  static std::function<double(const IncreaserCall&)>* rule;

  double calculate(double genotypeSize, int nsGeneCount, int ssGeneCount, int prodGeneCount,
                   const std::vector<float>& genotypeAlleles,
                   const std::vector<int>& geneSubstrates, const std::vector<double>& nsCaptured,
                   const std::vector<double>& ssCaptured, float deathRate, float flow,
                   double populationSize) override {
    // The call is stored first and rule reads the stored copy, so a rule sees exactly what the
    // test later checks.
    calls->push_back({genotypeSize, nsGeneCount, ssGeneCount, prodGeneCount, genotypeAlleles,
                      geneSubstrates, nsCaptured, ssCaptured, deathRate, flow, populationSize});
    return (*rule)(calls->back());
  }
};

std::vector<IncreaserCall>* RecordingIncreaser::calls = nullptr;
std::function<double(const IncreaserCall&)>* RecordingIncreaser::rule = nullptr;

class GenotypeLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pointing at this fixture's members gives each test fresh empty records and its own rule.
    RecordingIncreaser::calls = &calls;
    RecordingIncreaser::rule = &rule;
  }
  void TearDown() override {
    // Clearing them keeps no pointers into the fixture after it is destroyed.
    RecordingIncreaser::calls = nullptr;
    RecordingIncreaser::rule = nullptr;
  }

  // Two nonspecific and one specific substrate unless said otherwise; every cell holds 50 NS and
  // 8 SS molecules.
  std::unique_ptr<PolymorphPopulation> populationOf(const PopulationGenome& genome, double size,
                                                    int ns = 2, int ss = 1) {
    // 0.125 is the death rate each call receives; 50 and 8 divide the captured amounts passed to
    // calculate.
    auto population =
        std::make_unique<PolymorphPopulation>(nullptr, SubstratesSet(ns, 0.0f, ss, 0.0f, 1.0f), size,
                                              genome, 0.125f, "SYMBIOTIC", 1e7f, 50.0f, 8.0f);
    // The increaser is replaced after construction, so the one built for "SYMBIOTIC" is never
    // called by the loop.
    population->processor->increaser.reset(new RecordingIncreaser);
    return population;
  }

  std::vector<IncreaserCall> calls;
  // The default rule returns each genotype's own size, leaving every genotype as it is.
  std::function<double(const IncreaserCall&)> rule = [](const IncreaserCall& call) {
    return call.genotypeSize;
  };
};

// Two N genes of two alleles each give four genotypes; the P gene adds no genotypes but counts as
// a product gene.
const PopulationGenome kTwoByTwo =
    genomeOf({gene(GENE_N, 0, {1, 2}, {0.25f, 0.75f}), gene(GENE_N, 1, {3, 5}, {0.375f, 0.625f})},
             {}, {gene(GENE_P, 0, 1)});

TEST_F(GenotypeLoop, VisitsEveryAlleleCombinationWithTheLastGeneTurningFastest) {
  auto population = populationOf(kTwoByTwo, 1024);
  // Captured amounts reach calculate per cell: 100 / 50 = 2, 300 / 50 = 6 and 40 / 8 = 5.
  population->capturedNS = {100, 300};
  population->capturedSS = {40};
  population->flow = 0.25f;
  rule = [](const IncreaserCall& call) {
    return call.genotypeSize * call.alleles[0] * call.alleles[1];
  };
  population->reproduceMPI(0);

  // Each size is 1024 times the chosen alleles' shares, e.g. 1024 × 0.25 × 0.375 = 96; the rule
  // multiplies by the allele values, 96 × 1 × 3 = 288.
  const double sizes[] = {1024 * 0.25 * 0.375, 1024 * 0.25 * 0.625, 1024 * 0.75 * 0.375,
                          1024 * 0.75 * 0.625};
  const std::vector<float> alleles[] = {{1, 3}, {1, 5}, {2, 3}, {2, 5}};
  ASSERT_EQ(calls.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].genotypeSize, sizes[i]);
    EXPECT_EQ(calls[i].alleles, alleles[i]);
    // Each N gene's substrate number. There are no S genes, so ssGeneCount is 0 though one
    // specific substrate exists.
    EXPECT_EQ(calls[i].substrates, std::vector<int>({0, 1}));
    EXPECT_EQ(calls[i].nsGeneCount, 2);
    EXPECT_EQ(calls[i].ssGeneCount, 0);
    EXPECT_EQ(calls[i].prodGeneCount, 1);
    EXPECT_EQ(calls[i].nsCaptured, std::vector<double>({2, 6}));
    EXPECT_EQ(calls[i].ssCaptured, std::vector<double>({5}));
    EXPECT_EQ(calls[i].deathRate, 0.125f);
    EXPECT_EQ(calls[i].flow, 0.25f);
    // populationSize is the size before growth.
    EXPECT_EQ(calls[i].populationSize, 1024);
  }
  // R = 288, 800, 1728, 4800.
  EXPECT_EQ(population->size, 7616);
  const PopulationGenome& genome = population->genome;
  EXPECT_FLOAT_EQ(genome.genesN[0].alleleConcentrations[0], (288 + 800) / 7616.0f);
  EXPECT_FLOAT_EQ(genome.genesN[0].alleleConcentrations[1], (1728 + 4800) / 7616.0f);
  EXPECT_FLOAT_EQ(genome.genesN[1].alleleConcentrations[0], (288 + 1728) / 7616.0f);
  EXPECT_FLOAT_EQ(genome.genesN[1].alleleConcentrations[1], (800 + 4800) / 7616.0f);
  const PolymorphPopulationProcessor& processor = *population->processor;
  // Cells per allele: allele 1 of gene 0 gets 288 + 800 = 1088, and allele 3 of gene 1 gets 288 +
  // 1728 = 2016.
  EXPECT_EQ(processor.alleleCells, std::vector<std::vector<double>>({{1088, 6528}, {2016, 5600}}));
  EXPECT_EQ(processor.population, population.get());
  EXPECT_EQ(processor.populationSize, 1024);
  EXPECT_EQ(processor.nsGeneCount, 2);
  EXPECT_EQ(processor.prodGeneCount, 1);
}

// The genotype loop written out plainly: recursion over the genes, the size a running float
// product; each genotype's result, rounded to float, with the alleles it takes.
struct PlainResult {
  std::vector<double> sizes;
  std::vector<float> cells;
  std::vector<std::vector<std::size_t>> chosen;
};

// Each level multiplies the float size by the chosen allele's share. alleles and chosen act as
// stacks, pushed before and popped after the recursion, so leaves come out with the last gene
// changing fastest.
void plainLoop(const std::vector<const GeneticSpectrumVector*>& genes, std::size_t g, float size,
               std::vector<float>& alleles, std::vector<std::size_t>& chosen,
               const std::function<double(double, const std::vector<float>&)>& rule,
               PlainResult& result) {
  if (g == genes.size()) {
    result.sizes.push_back(size);
    result.cells.push_back(static_cast<float>(rule(size, alleles)));
    result.chosen.push_back(chosen);
    return;
  }
  for (std::size_t a = 0; a < genes[g]->alleleValues.size(); ++a) {
    alleles.push_back(genes[g]->alleleValues[a]);
    chosen.push_back(a);
    plainLoop(genes, g + 1, size * genes[g]->alleleConcentrations[a], alleles, chosen, rule,
              result);
    alleles.pop_back();
    chosen.pop_back();
  }
}

// The plain loop's results summed in the documented order: rows of the last gene's alleles,
// alleles flattened gene after gene.
PlainSums sumsOf(const PlainResult& plain, const std::vector<const GeneticSpectrumVector*>& genes) {
  // first[g] is the flat index of gene g's first allele: genes of 2, 3 and 2 alleles give first =
  // {0, 2, 5} and 7 alleles.
  std::vector<std::size_t> first;
  std::size_t alleles = 0;
  for (const GeneticSpectrumVector* g : genes) {
    first.push_back(alleles);
    alleles += g->alleleValues.size();
  }
  // genes must not be empty. The last gene changes fastest, so every run of rowLength leaves
  // shares the choices of all earlier genes and forms one row.
  const std::size_t rowLength = genes.back()->alleleValues.size();
  std::vector<std::vector<float>> rows;
  std::vector<std::vector<std::size_t>> chosen;
  for (std::size_t i = 0; i < plain.cells.size(); i += rowLength) {
    rows.emplace_back(plain.cells.begin() + i, plain.cells.begin() + i + rowLength);
    chosen.emplace_back();
    for (std::size_t g = 0; g + 1 < genes.size(); ++g) {
      // A row's earlier choices are read from its first leaf and turned into flat allele indices.
      chosen.back().push_back(first[g] + plain.chosen[i][g]);
    }
  }
  return plainBlockedSums(rows, chosen, alleles, first.back(), GenotypeSums::kRowsPerBlock);
}

// N genes, then S genes: one to eight genes before the last, and rows from one to many blocks.
// `lastAlleles`, when not 0, gives the last gene that many alleles, for rows longer than the
// lanes of a row's sum. (A lone gene has a test of its own.)
struct GeneCounts {
  int ns;
  int ss;
  // 0 keeps the shapes from shapedGene.
  int lastAlleles = 0;
};

// Parameterised over GeneCounts, reusing GenotypeLoop's recording setup.
class GenotypeLoopShapes : public GenotypeLoop, public ::testing::WithParamInterface<GeneCounts> {
};

// Gene k, on substrate `substrate`, has two or three alleles with values and shares of its own.
GeneticSpectrumVector shapedGene(GeneType type, int substrate, int k) {
  // Values grow with k: k = 1 gives 0.67 and 1.7 × 0.67 = 1.139, and k = 0, 3, 6 get a third
  // allele of value 0.5.
  const float value = 0.3f + 0.37f * static_cast<float>(k);
  if (k % 3 == 0) return gene(type, substrate, {value, 2 * value, 0.5f}, {0.2f, 0.3f, 0.5f});
  return gene(type, substrate, {value, 1.7f * value}, {0.35f, 0.65f});
}

TEST_P(GenotypeLoopShapes, AgreesWithThePlainLoop) {
  std::vector<GeneticSpectrumVector> ns;
  std::vector<GeneticSpectrumVector> ss;
  for (int k = 0; k < GetParam().ns; ++k) ns.push_back(shapedGene(GENE_N, k, k));
  // S genes continue the numbering at ns + k, so their values differ from every N gene's, while
  // their substrate number restarts at k.
  for (int k = 0; k < GetParam().ss; ++k) ss.push_back(shapedGene(GENE_S, k, GetParam().ns + k));
  if (GetParam().lastAlleles > 0) {
    // The last gene is S if there is one, otherwise N. Its replacement keeps its substrate number
    // and gets count alleles of value 0.2 + 0.1a with equal shares.
    GeneticSpectrumVector& last = ss.empty() ? ns.back() : ss.back();
    const int count = GetParam().lastAlleles;
    std::vector<float> values;
    std::vector<float> shares;
    for (int a = 0; a < count; ++a) {
      values.push_back(0.2f + 0.1f * static_cast<float>(a));
      shares.push_back(1.0f / static_cast<float>(count));
    }
    last = gene(ss.empty() ? GENE_N : GENE_S, last.subNum, values, shares);
  }
  const PopulationGenome genome = genomeOf(ns, ss);
  const auto growth = [](double size, const std::vector<float>& a) {
    double factor = 0.4;
    // Alternating signs make the factor depend on each allele by its position: alleles {1, 3} give
    // 0.4 + 0.3 × 1 − 0.2 × 3 = 0.1.
    for (std::size_t k = 0; k < a.size(); ++k) factor += (k % 2 == 0 ? 0.3 : -0.2) * a[k];
    return size * factor;
  };
  std::vector<const GeneticSpectrumVector*> genes;
  for (const GeneticSpectrumVector& g : genome.genesN) genes.push_back(&g);
  for (const GeneticSpectrumVector& g : genome.genesS) genes.push_back(&g);
  PlainResult plain;
  std::vector<float> alleles;
  std::vector<std::size_t> chosen;
  // The start is 777.7 rounded to float, matching the float running product the processor keeps
  // when there are several genes.
  plainLoop(genes, 0, static_cast<float>(777.7), alleles, chosen, growth, plain);
  const PlainSums expected = sumsOf(plain, genes);

  // At least one specific substrate is kept even when there are no S genes.
  auto population = populationOf(genome, 777.7, GetParam().ns, std::max(1, GetParam().ss));
  rule = [&growth](const IncreaserCall& call) { return growth(call.genotypeSize, call.alleles); };
  population->reproduceMPI(0);

  ASSERT_EQ(calls.size(), plain.sizes.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // Sizes must match bit for bit, so any change to the order or precision of the processor's
    // product shows here.
    EXPECT_EQ(calls[i].genotypeSize, plain.sizes[i]);
  }
  EXPECT_EQ(population->size, expected.total);
  std::size_t allele = 0;
  for (std::size_t g = 0; g < genes.size(); ++g) {
    const std::size_t n = static_cast<std::size_t>(GetParam().ns);
    const GeneticSpectrumVector& grown =
        g < n ? population->genome.genesN[g] : population->genome.genesS[g - n];
    for (std::size_t a = 0; a < grown.alleleConcentrations.size(); ++a, ++allele) {
      // Each gene's allele cells follow sumsOf's flat allele order; shares are the rounded sums
      // over the total, cast to float.
      EXPECT_EQ(population->processor->alleleCells[g][a], expected.cells[allele]);
      EXPECT_EQ(grown.alleleConcentrations[a],
                static_cast<float>(expected.rounded[allele] / expected.total));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    GeneCounts, GenotypeLoopShapes,
    ::testing::Values(GeneCounts{1, 1}, GeneCounts{2, 0}, GeneCounts{2, 1}, GeneCounts{4, 0},
                      GeneCounts{3, 2}, GeneCounts{4, 4}, GeneCounts{6, 3},
                      GeneCounts{2, 1, 9}, GeneCounts{5, 2, 6}),
    [](const ::testing::TestParamInfo<GeneCounts>& info) {
      // Names such as N2S1L9, with the L part only when lastAlleles is set.
      return "N" + std::to_string(info.param.ns) + "S" + std::to_string(info.param.ss) +
             (info.param.lastAlleles > 0 ? "L" + std::to_string(info.param.lastAlleles) : "");
    });

TEST_F(GenotypeLoop, ALoneGeneKeepsTheExactGenotypeSizeWhileMoreGenesRoundItToFloat) {
  auto lone = populationOf(genomeOf({gene(GENE_N, 0, {1, 2}, {0.1f, 0.9f})}), 1000);
  // The float share 0.1f, widened to double.
  const double share = lone->genome.genesN[0].alleleConcentrations[0];
  lone->reproduceMPI(0);
  ASSERT_EQ(calls.size(), 2u);
  // With one gene the size stays the exact double 1000 × share, which differs from its float
  // rounding.
  EXPECT_EQ(calls[0].genotypeSize, 1000 * share);
  EXPECT_NE(calls[0].genotypeSize, static_cast<float>(1000 * share));

  calls.clear();
  auto pair =
      populationOf(genomeOf({gene(GENE_N, 0, {1, 2}, {0.1f, 0.9f}), gene(GENE_N, 1, 1)}), 1000);
  pair->reproduceMPI(0);
  ASSERT_EQ(calls.size(), 2u);
  // A second gene of one allele with share 1 changes nothing but the rounding to float.
  EXPECT_EQ(calls[0].genotypeSize, static_cast<float>(1000 * share));
}

TEST_F(GenotypeLoop, DoublingEveryGenotypeDoublesTheSizeAndKeepsTheShares) {
  auto population = populationOf(genomeOf({gene(GENE_N, 0, {1, 2}, {0.25f, 0.75f})}), 400);
  // Doubling every genotype doubles every allele's cells, so 400 becomes 800 and the shares stay
  // 0.25 and 0.75.
  rule = [](const IncreaserCall& call) { return 2 * call.genotypeSize; };
  population->reproduceMPI(0);
  EXPECT_EQ(population->size, 800);
  EXPECT_EQ(population->genome.genesN[0].alleleConcentrations, std::vector<float>({0.25f, 0.75f}));
}

TEST_F(GenotypeLoop, AnAlleleWhoseGenotypesAllDieKeepsItsPlaceWithShareZero) {
  auto population = populationOf(kTwoByTwo, 1024);
  // Genotypes with allele 2 of gene 0 return 0. The rest keep 96 + 160 = 256 cells, split 96 / 256
  // = 0.375 and 160 / 256 = 0.625 on gene 1.
  rule = [](const IncreaserCall& call) { return call.alleles[0] == 2 ? 0 : call.genotypeSize; };
  population->reproduceMPI(0);
  EXPECT_EQ(population->size, 256);
  EXPECT_EQ(population->genome.genesN[0].alleleValues, std::vector<float>({1, 2}));
  EXPECT_EQ(population->genome.genesN[0].alleleConcentrations, std::vector<float>({1, 0}));
  EXPECT_EQ(population->genome.genesN[1].alleleConcentrations,
            std::vector<float>({0.375f, 0.625f}));
}

TEST_F(GenotypeLoop, PopulationsBelowTheMinimalSizeDoNotGrow) {
  auto small = populationOf(kTwoByTwo, 9.5);
  // 9.5 cells are below the minimal size, so no call is made and the processor gets no population.
  small->reproduceMPI(0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(small->size, 9.5);
  EXPECT_EQ(small->processor->population, nullptr);

  auto atTheMinimum = populationOf(kTwoByTwo, 10);
  // Exactly 10 runs the loop, so the minimum itself is allowed.
  atTheMinimum->reproduceMPI(0);
  EXPECT_EQ(calls.size(), 4u);
}

TEST_F(GenotypeLoop, ATotalBelowTheMinimalSizeIsKeptWithTheSharesUntouched) {
  auto population = populationOf(kTwoByTwo, 1024);
  // Four genotypes of 2 cells each total 8, below the minimal size: the size becomes 8 but the
  // shares are not recomputed.
  rule = [](const IncreaserCall&) { return 2.0; };
  population->reproduceMPI(0);
  EXPECT_EQ(population->size, 8);
  EXPECT_EQ(population->genome.genesN[0].alleleConcentrations, std::vector<float>({0.25f, 0.75f}));
  EXPECT_EQ(population->genome.genesN[1].alleleConcentrations,
            std::vector<float>({0.375f, 0.625f}));
}

TEST_F(GenotypeLoop, AGenomeWithoutUtilisationGenesIsOneGenotypeOfTheWholePopulation) {
  // Without N or S genes the loop makes one call with the whole size and no alleles, and 2 ×
  // 123.456 is stored as a float.
  auto population = populationOf(genomeOf({}, {}, {gene(GENE_P, 0, 1)}), 123.456);
  rule = [](const IncreaserCall& call) { return 2 * call.genotypeSize; };
  population->reproduceMPI(0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].genotypeSize, 123.456);
  EXPECT_TRUE(calls[0].alleles.empty());
  EXPECT_TRUE(calls[0].substrates.empty());
  EXPECT_EQ(calls[0].prodGeneCount, 1);
  EXPECT_EQ(population->size, static_cast<float>(246.912));
}

TEST_F(GenotypeLoop, AGeneWithoutAllelesLeavesNoGenotypeAndNoCells) {
  auto population =
      populationOf(genomeOf({gene(GENE_N, 0, {1, 2}, {0.5f, 0.5f}), gene(GENE_N, 1, {}, {})}), 500);
  // A gene with no alleles leaves no combinations: no calls, size 0, and the other gene's shares
  // stay as they were.
  population->reproduceMPI(0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(population->size, 0);
  EXPECT_EQ(population->genome.genesN[0].alleleConcentrations, std::vector<float>({0.5f, 0.5f}));
}

TEST(PolymorphPopulationProcessor, AnUnknownIncreaserLeavesThePopulationAsItIsAndSaysSoOnce) {
  CerrCapture capture;
  PolymorphPopulation population(nullptr, SubstratesSet(1, 0.0f, 0, 0.0f, 1.0f), 500,
                                 genomeOf({gene(GENE_N, 0, {1, 2}, {0.5f, 0.5f})}), 0.1f,
                                 "NO_SUCH_INCREASER");
  // popNumber 2 is reported as population 3 below.
  population.popNumber = 2;
  EXPECT_EQ(population.processor->increaser, nullptr);
  // Two calls write only one line between them, after the constructor's line.
  population.reproduceMPI(0);
  population.reproduceMPI(0);
  EXPECT_EQ(population.size, 500);
  EXPECT_EQ(population.genome.genesN[0].alleleConcentrations, std::vector<float>({0.5f, 0.5f}));
  EXPECT_EQ(capture.text(),
            "No such increaser: NO_SUCH_INCREASER\tno Processor has been created\n"
            "No increaser for population 3 (NO_SUCH_INCREASER): its size is kept unchanged\n");
}

TEST(PolymorphPopulationProcessor, SetIncreaserReplacesTheStrategyOnlyByAnotherRegisteredOne) {
  PolymorphPopulationProcessor processor("LIEBIG");
  const Increaser* liebig = processor.increaser.get();
  ASSERT_NE(liebig, nullptr);
  CerrCapture capture;
  // Asking for the current name or an unknown one keeps the same object and writes nothing.
  processor.setIncreaser("LIEBIG");
  EXPECT_EQ(processor.increaser.get(), liebig);
  processor.setIncreaser("NO_SUCH_INCREASER");
  EXPECT_EQ(processor.increaser.get(), liebig);
  EXPECT_EQ(processor.increaserName, "LIEBIG");
  EXPECT_EQ(capture.text(), "");
  // Another registered name replaces both the strategy and increaserName; typeid on the
  // dereferenced pointer checks the dynamic type.
  processor.setIncreaser("INHIBITORY");
  EXPECT_EQ(processor.increaserName, "INHIBITORY");
  ASSERT_NE(processor.increaser, nullptr);
  EXPECT_EQ(typeid(*processor.increaser), typeid(InhibitoryIncreaser));
}

}  // namespace
