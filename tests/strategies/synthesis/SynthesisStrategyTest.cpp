/*
 * Runs the SIMPLE and GN1 synthesis strategies on FakePopulation and checks the amounts they set
 * per specific substrate. SIMPLE sets, for each production gene's substrate, population size ×
 * mean cell productivity × the gene's mean allele. GN1 drives each gene's level, relative to size
 * × productivity, to the fixed point ringRoot computes from the gene's mean allele. It keeps the
 * captured amount for substrates without a gene and traces its values to the error stream.
 */
#include <cmath>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "strategies/synthesis/FakePopulation.h"
#include "strategies/synthesis/SynthesisStrategyGN1.h"
#include "strategies/synthesis/SynthesisStrategySimple.h"
#include "support/CerrCapture.h"

namespace {

GeneticSpectrumVector productionGene(int substrate, std::vector<float> values,
                                     std::vector<float> concentrations) {
  return GeneticSpectrumVector(substrate, std::move(values), std::move(concentrations), GENE_P,
                               "S" + std::to_string(substrate));
}

TEST(SynthesisStrategySimple, EachGeneMakesItsSubstrateFromItsMeanAllele) {
  FakePopulation population({productionGene(0, {1, 3}, {0.5f, 0.5f}), productionGene(2, {}, {})},
                            {0, 0, 0}, 100, 2);
  SynthesisStrategySimple().synthesize(&population);
  // 100 cells × productivity 2 × mean allele 2 gives 400. Substrate 1 has no gene and keeps -1,
  // and a gene without alleles sets 0.
  EXPECT_EQ(population.synthesized, std::vector<double>({400.0, -1.0, 0.0}));
}

TEST(SynthesisStrategySimple, ALaterGeneForTheSameSubstrateReplacesTheAmount) {
  FakePopulation population({productionGene(1, {2}, {1}), productionGene(1, {5}, {1})}, {0, 0},
                            10, 1);
  SynthesisStrategySimple().synthesize(&population);
  EXPECT_EQ(population.calls, (std::vector<std::pair<int, double>>{{1, 20.0}, {1, 50.0}}));
  EXPECT_EQ(population.synthesized[1], 50.0);

  FakePopulation withoutGenes({}, {3}, 10, 1);
  SynthesisStrategySimple().synthesize(&withoutGenes);
  EXPECT_TRUE(withoutGenes.calls.empty());
}

// The fixed point of s' = m / (1 + s^3) - s, found by bisection.
double ringRoot(double m) {
  // s(1 + s^3) rises with s, is -m at 0 and at least 0 at m, so for m > 0 the root lies in [0, m].
  // 200 halvings go far past double precision; for m = 2 the root is exactly 1.
  double low = 0, high = m;
  for (int i = 0; i < 200; ++i) {
    double mid = (low + high) / 2;
    (mid * (1 + mid * mid * mid) < m ? low : high) = mid;
  }
  return low;
}

TEST(SynthesisStrategyGN1, ASingleGeneRepressesItselfTowardsTheFixedPoint) {
  FakePopulation population({productionGene(0, {1, 3}, {0.5f, 0.5f})}, {50}, 10, 2);
  CerrCapture capture;
  SynthesisStrategyGN1().synthesize(&population);
  // The total is size 10 × productivity 2 = 20. The trace starts with captured 50 / 20 = 2.5, then
  // gives the amount and the level.
  const double total = 20, level = population.synthesized[0] / total;
  EXPECT_NEAR(level, ringRoot(2.0), 1e-4);
  std::ostringstream trace;
  trace << "GN1\t2.5\t\t" << total * level << "\t" << level << "\n";
  EXPECT_EQ(capture.text(), trace.str());
}

TEST(SynthesisStrategyGN1, SubstratesWithoutAGeneKeepTheirCapturedAmount) {
  FakePopulation population({productionGene(1, {1}, {1})}, {5, 0}, 4, 0.5);
  CerrCapture capture;
  SynthesisStrategyGN1().synthesize(&population);
  EXPECT_DOUBLE_EQ(population.synthesized[0], 5.0);
  // Substrate 1's total is 4 × 0.5 = 2, and its level solves s + s^4 = 1, about 0.7245.
  EXPECT_NEAR(population.synthesized[1] / 2, ringRoot(1.0), 1e-4);
}

TEST(SynthesisStrategyGN1, WithoutGenesEverySubstrateKeepsItsCapturedAmountAndIsTraced) {
  FakePopulation withoutGenes({}, {3, 7}, 4, 0.5);
  CerrCapture capture;
  SynthesisStrategyGN1().synthesize(&withoutGenes);
  EXPECT_EQ(withoutGenes.synthesized, std::vector<double>({3, 7}));
  EXPECT_EQ(capture.text(), "GN1\t1.5\t3.5\t\t3\t1.5\t7\t3.5\n");
}

TEST(SynthesisStrategyGN1, AGeneBeyondTheSpecificSubstratesIsARangeError) {
  FakePopulation population({productionGene(2, {1}, {1})}, {1, 1}, 1, 1);
  CerrCapture capture;
  EXPECT_THROW(SynthesisStrategyGN1().synthesize(&population), std::out_of_range);
}

}  // namespace
