/*
 * Tests infected host cells and free phage particles against worked numbers. infectedCells builds
 * cells with one host N gene, and a scripted random draw decides whether they turn virulent.
 * reproduce lyses a virulence share of the cells, and the released phages reach the PopulationSet
 * behind the Lysis fixture's Environment. Merges combine phage genes by gene number, weighted by
 * phage load or particle count. Free phages from phageParticles have no engines, are washed out by
 * the flow and vanish below the minimal size.
 */
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "environment/Environment.h"
#include "genetics/StochasticUtils.h"
#include "populations/InfectedPolymorphPopulation.h"
#include "populations/PhagePolymorphPopulation.h"
#include "populations/PopulationSet.h"
#include "support/CerrCapture.h"
#include "support/Genomes.h"

namespace {

// A draw that does, or does not, turn infected cells virulent (one draw in ten: 0 mod 10).
StochasticUtils::ScriptedDraws drawTurningVirulent(bool virulent) {
  // 30 leaves remainder 0 and turns the cells virulent; 31 leaves 1 and keeps them as they are.
  return StochasticUtils::ScriptedDraws({virulent ? 30 : 31});
}

// Infected cells of a host with one N gene, created with the given parent growth.
std::unique_ptr<InfectedPolymorphPopulation> infectedCells(
    Environment* env, double cells, float parentGrowth, float virulence,
    const std::vector<GeneticSpectrumVector>& phageGenes, double phageLoad = 0,
    float hostAllele = 1) {
  // The substrate set and the host genome are fixed, so cases differ only in cell count, parent
  // growth, virulence, phage genes, phage load and the host's allele value.
  return std::make_unique<InfectedPolymorphPopulation>(
      phageGenes, env, SubstratesSet(1, 0.0f, 0, 0.0f, 1.0f), cells,
      genomeOf({gene(GENE_N, 0, hostAllele)}), 0.1f, "SYMBIOTIC", 1e7f, 5e7f, 5e5f, parentGrowth,
      phageLoad, virulence);
}

// Particles get no environment, an empty substrate set and an empty host genome; only their count
// and phage genes vary.
std::unique_ptr<PhagePolymorphPopulation> phageParticles(
    double particles, const std::vector<GeneticSpectrumVector>& phageGenes) {
  return std::make_unique<PhagePolymorphPopulation>(phageGenes, nullptr, SubstratesSet(), particles,
                                                    genomeOf({}), 0.0f, "Virus increaser", 0.0f,
                                                    0.0f, 0.0f);
}

TEST(InfectedPopulationConstruction, CellsOfAGrowingOrEmptyHostKeepTheGivenVirulence) {
  struct Case {
    float parentGrowth, virulence;
  };
  // Positive or NaN parent growth keeps virulence 1.0; zero or negative growth sets it to 0.
  const Case cases[] = {
      {0.5f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}, {0.0f, 0.0f}, {-0.2f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parentGrowth);
    auto population = infectedCells(nullptr, 100, c.parentGrowth, 1.0f, {gene(GENE_V, 2, 1)}, 42);
    EXPECT_EQ(population->virulence, c.virulence);
    EXPECT_EQ(population->phageLoad, 42);
    EXPECT_EQ(population->phageGenes.size(), 1u);
    // NaN never compares equal, even to itself, so the NaN case is checked with isnan.
    EXPECT_TRUE(std::isnan(c.parentGrowth) ? std::isnan(population->relativeGrowth)
                                           : population->relativeGrowth == c.parentGrowth);
    EXPECT_NE(population->processor, nullptr);
  }
}

TEST(InfectedPopulationVirulence, OneDrawInTenTurnsTheCellsVirulent) {
  for (bool virulent : {true, false}) {
    SCOPED_TRACE(virulent);
    auto population = infectedCells(nullptr, 100, 0.0f, 0.0f, {gene(GENE_V, 2, 1)});
    const StochasticUtils::ScriptedDraws draws = drawTurningVirulent(virulent);
    // Exactly one draw is taken; a virulent draw raises virulence from 0 to 0.1.
    population->stochasticIncreaseVirulent();
    EXPECT_EQ(draws.taken(), 1u);
    EXPECT_EQ(population->virulence, virulent ? 0.1f : 0.0f);
  }
}

TEST(InfectedPopulationVirulence, TheChanceTakesOneDrawOfTheGeneratorAndLeavesTheSeedAlone) {
  // The reference generator, seeded with 77 and advanced once, must end in the same state as the
  // shared one after the chance: one value consumed and no reseeding.
  RandomGenerator expected;
  expected.seed(77);
  expected.next();
  auto population = infectedCells(nullptr, 100, 0.0f, 0.0f, {gene(GENE_V, 2, 1)});
  StochasticUtils::seed(77);
  population->stochasticIncreaseVirulent();
  EXPECT_EQ(StochasticUtils::generator().state(), expected.state());
}

class Lysis : public ::testing::Test {
 protected:
  // community and inflow are declared before vessel because members are built in declaration order
  // and vessel is built from both; released phages land in community.
  PopulationSet community;
  std::vector<float> inflow{0.0f};
  Environment vessel{&community, SubstratesSet(1, 0.0f, 0, 0.0f, 1.0f), 0.1f, inflow, 1.0f};
};

TEST_F(Lysis, LysedCellsReleasePhagesWeightedByTheirAlleleValues) {
  auto population = infectedCells(&vessel, 1000, 1.0f, 0.1f,
                                  {gene(GENE_V, 2, {2, 4}, {0.5f, 0.5f}), gene(GENE_V, 5, 1)});
  const StochasticUtils::ScriptedDraws draws = drawTurningVirulent(false);
  // Lysis takes 1000 × 0.1 = 100 cells, and the non-virulent draw then sets virulence to 0.
  population->reproduce(1000);

  // 100 cells lyse; W = 0.5 x 2 + 0.5 x 4 = 3; 1000 phages per cell and unit of weight.
  EXPECT_NEAR(population->size, 900, 1e-4);
  // The phage load becomes the 900 remaining cells.
  EXPECT_EQ(population->phageLoad, population->size);
  EXPECT_EQ(population->virulence, 0.0f);
  ASSERT_EQ(community.phages.size(), 1u);
  const auto* released = static_cast<const PhagePolymorphPopulation*>(community.phages[0]);
  EXPECT_NEAR(released->size, 300000, 1e-2);
  ASSERT_EQ(released->phageGenes.size(), 2u);
  EXPECT_EQ(released->phageGenes[0].subNum, 2);
  EXPECT_EQ(released->phageGenes[0].alleleValues, std::vector<float>({2, 4}));
  // Each allele's share is its concentration times its value over W: 0.5 × 2 / 3 = 1/3 and 0.5 × 4
  // / 3 = 2/3.
  EXPECT_FLOAT_EQ(released->phageGenes[0].alleleConcentrations[0], 1.0f / 3);
  EXPECT_FLOAT_EQ(released->phageGenes[0].alleleConcentrations[1], 2.0f / 3);
  EXPECT_EQ(released->phageGenes[1].alleleValues, std::vector<float>({1}));
  // The carried genes stay as they were.
  EXPECT_EQ(population->phageGenes[0].alleleConcentrations, std::vector<float>({0.5f, 0.5f}));
}

TEST_F(Lysis, TheDrawAfterLysisMayTurnTheCellsVirulentAgain) {
  auto population = infectedCells(&vessel, 1000, 1.0f, 0.1f, {gene(GENE_V, 2, 1)});
  // After the same 100 cells lyse, a virulent draw sets virulence back to 0.1 instead of 0.
  const StochasticUtils::ScriptedDraws draws = drawTurningVirulent(true);
  population->reproduce(1000);
  EXPECT_NEAR(population->size, 900, 1e-4);
  EXPECT_EQ(population->virulence, 0.1f);
}

TEST(InfectedPopulationLysis, FewerThanTheMinimalSizeOfLysedCellsReleaseNothing) {
  // 1000 × 0.005 = 5 lysed cells are too few, so the size stays 1000 and virulence keeps 0.005.
  // The phage load still becomes the cell count, up from 0.
  auto population = infectedCells(nullptr, 1000, 1.0f, 0.005f, {gene(GENE_V, 2, 1)});
  const StochasticUtils::ScriptedDraws draws = drawTurningVirulent(false);
  population->reproduce(1000);
  EXPECT_EQ(population->size, 1000);
  EXPECT_EQ(population->phageLoad, 1000);
  EXPECT_EQ(population->virulence, 0.005f);
}

TEST(InfectedPopulationLysis, LysisWithoutPhageGenesIsARangeError) {
  // With cells to lyse and no phage genes, reproduce throws std::out_of_range.
  auto population = infectedCells(nullptr, 1000, 1.0f, 0.1f, {});
  EXPECT_THROW(population->reproduce(1000), std::out_of_range);
}

TEST(InfectedPopulationMerge, JoiningCellsMergeGenesByNumberAndAverageTheVirulenceByPhages) {
  // Host: 100 cells with allele 1 and 300 phages of virulence 0.1. Arriving: 300 cells with allele
  // 2 and 100 phages of virulence 1.0, with the phage genes listed in the other order.
  auto population =
      infectedCells(nullptr, 100, 1.0f, 0.1f, {gene(GENE_V, 1, 1), gene(GENE_V, 3, 2)}, 300, 1);
  population->appendSubpopulation(genomeOf({gene(GENE_N, 0, 2)}), 300,
                                  {gene(GENE_V, 3, 4), gene(GENE_V, 1, 1)}, 100, 1.0f);
  EXPECT_EQ(population->size, 400);
  // Host alleles are weighted by cells: 100 / 400 and 300 / 400.
  EXPECT_EQ(population->genome.genesN[0].alleleConcentrations, std::vector<float>({0.25f, 0.75f}));
  // Weight 300 / 100: gene 3 keeps 3/4 of its own allele and takes 1/4 of the arriving one.
  EXPECT_EQ(population->phageGenes[0].alleleValues, std::vector<float>({1}));
  EXPECT_EQ(population->phageGenes[0].alleleConcentrations, std::vector<float>({1}));
  EXPECT_EQ(population->phageGenes[1].alleleValues, std::vector<float>({2, 4}));
  EXPECT_EQ(population->phageGenes[1].alleleConcentrations, std::vector<float>({0.75f, 0.25f}));
  // Virulence is averaged by phage load, (300 × 0.1 + 100 × 1.0) / 400 = 0.325, and the loads add
  // to 400.
  EXPECT_FLOAT_EQ(population->virulence, (300 * 0.1f + 100 * 1.0f) / 400);
  EXPECT_EQ(population->phageLoad, 400);
}

TEST(InfectedPopulationMerge, NoArrivingPhagesLeaveThePhageGenesAndTheVirulence) {
  for (double phageLoad : {300.0, 0.0}) {
    SCOPED_TRACE(phageLoad);
    // With an arriving load of 0, genes and virulence stay as they were, even when the host's own
    // load is also 0 and the average would have no weight. Cells still add: 100 + 50.
    auto population = infectedCells(nullptr, 100, 1.0f, 0.1f, {gene(GENE_V, 1, 1)}, phageLoad);
    population->appendSubpopulation(genomeOf({gene(GENE_N, 0, 1)}), 50, {gene(GENE_V, 1, 7)}, 0,
                                    1.0f);
    EXPECT_EQ(population->phageGenes[0].alleleValues, std::vector<float>({1}));
    EXPECT_EQ(population->phageGenes[0].alleleConcentrations, std::vector<float>({1}));
    EXPECT_FLOAT_EQ(population->virulence, 0.1f);
    EXPECT_EQ(population->phageLoad, phageLoad);
    EXPECT_EQ(population->size, 150);
  }
}

TEST(InfectedPopulationMerge, TheThreeArgumentFormIsDeprecated) {
  auto population = infectedCells(nullptr, 100, 1.0f, 0.1f, {gene(GENE_V, 1, 1)}, 300);
  CerrCapture capture;
  // The three-argument form writes one deprecation line to std::cerr and changes neither cells,
  // load nor phage genes.
  population->appendSubpopulation(genomeOf({gene(GENE_N, 0, 2)}), 50, {gene(GENE_V, 1, 7)});
  EXPECT_EQ(capture.text(),
            "InfectedPolymorphPopulation::appendSubpopulation (line 119): deprecated method\n");
  EXPECT_EQ(population->size, 100);
  EXPECT_EQ(population->phageLoad, 300);
  EXPECT_EQ(population->phageGenes[0].alleleValues, std::vector<float>({1}));
}

TEST(PhagePopulation, HoldsNoSubstratesAndNoEnginesAndTakesNothing) {
  // Phages have no processor or synthesis strategy. Captures return 0, and the resource, secretion
  // and growth calls leave the 500 particles as they are.
  auto phage = phageParticles(500, {gene(GENE_V, 1, 1)});
  EXPECT_EQ(phage->processor, nullptr);
  EXPECT_EQ(phage->synthesisStrategy, nullptr);
  EXPECT_TRUE(phage->capturedNS.empty());
  EXPECT_TRUE(phage->capturedSS.empty());
  EXPECT_EQ(phage->captureSpecSubstrate(0, 100), 0);
  EXPECT_EQ(phage->captureNonSpecSubstrate(3, 100), 0);
  phage->askEnvironmentForResources();
  phage->secreteProducts();
  phage->reproduceMPI(1000);
  EXPECT_EQ(phage->size, 500);
}

TEST(PhagePopulation, TheFlowWashesParticlesOutAndTheRestVanishesAtTheMinimalSize) {
  struct Case {
    double particles;
    float flow;
    double remaining;
  };
  // reproduce(0) keeps 1 − flow of the particles: 1000 × 0.9 = 900. 11 × 0.9 = 9.9 falls below the
  // minimal size and becomes 0, and no flow keeps 1000.
  const Case cases[] = {{1000, 0.1f, 900}, {11, 0.1f, 0}, {1000, 0.0f, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.particles);
    auto phage = phageParticles(c.particles, {gene(GENE_V, 1, 1)});
    phage->flow = c.flow;
    phage->reproduce(0);
    EXPECT_NEAR(phage->size, c.remaining, 1e-4);
  }
}

TEST(PhagePopulation, JoiningParticlesMergeTheirGenesByNumber) {
  auto phage = phageParticles(100, {gene(GENE_V, 1, 1), gene(GENE_V, 3, 2)});
  // Gene 3 is matched by number and weighted by particles: 100 with value 2 and 300 with value 4
  // give shares 0.25 and 0.75.
  phage->appendSubpopulation(genomeOf({}), 300, {gene(GENE_V, 3, 4), gene(GENE_V, 1, 1)});
  EXPECT_EQ(phage->size, 400);
  EXPECT_EQ(phage->phageGenes[0].alleleConcentrations, std::vector<float>({1}));
  EXPECT_EQ(phage->phageGenes[1].alleleValues, std::vector<float>({2, 4}));
  EXPECT_EQ(phage->phageGenes[1].alleleConcentrations, std::vector<float>({0.25f, 0.75f}));

  // Zero arriving particles change nothing, so value 8 is not added to gene 3.
  phage->appendSubpopulation(genomeOf({}), 0, {gene(GENE_V, 3, 8), gene(GENE_V, 1, 1)});
  EXPECT_EQ(phage->size, 400);
  EXPECT_EQ(phage->phageGenes[1].alleleValues, std::vector<float>({2, 4}));
}

TEST(PhagePopulation, TheInfectedCellsMergeIsRefused) {
  auto phage = phageParticles(100, {gene(GENE_V, 1, 1)});
  CerrCapture capture;
  // The five-argument infected-cell form is refused on phages with a message and leaves the 100
  // particles.
  phage->appendSubpopulation(genomeOf({}), 50, {gene(GENE_V, 1, 2)}, 10, 1.0f);
  EXPECT_EQ(capture.text(),
            "Wrong append subpopulation, use inherited classes: Infected or Phage\n");
  EXPECT_EQ(phage->size, 100);
}

TEST(PhageAndInfectedPopulations, GeneMapsCarryTheirHeadingAndThePhageGenes) {
  const std::vector<GeneticSpectrumVector> phageGenes = {gene(GENE_V, 2, {2, 4}, {0.5f, 0.5f})};
  auto infected = infectedCells(nullptr, 100, 1.0f, 0.0f, phageGenes);
  auto phage = phageParticles(100, phageGenes);
  // Infected maps list the host gene N0, then each phage gene as (value, share) pairs; phage maps
  // hold only the phage genes.
  EXPECT_EQ(infected->getGeneMap(), "Infected:\t# N0\t(1, 1)\t# V2\t(2, 0.5)\t(4, 0.5)");
  EXPECT_EQ(phage->getGeneMap(), "Phage:\t# V2\t(2, 0.5)\t(4, 0.5)");
}

TEST(PhageAndInfectedPopulations, NeitherCanBeInfected) {
  auto infected = infectedCells(nullptr, 100, 1.0f, 0.0f, {gene(GENE_V, 2, 1)});
  auto phage = phageParticles(100, {gene(GENE_V, 2, 1)});
  // Neither class accepts infection, whatever the phage genes, and the infected cells' genome
  // pointer is their own genome.
  EXPECT_FALSE(infected->canBeInfected({gene(GENE_V, 1, 1)}));
  EXPECT_FALSE(phage->canBeInfected({gene(GENE_V, 1, 1)}));
  EXPECT_EQ(infected->getGenomePointer(), &infected->genome);
}

}  // namespace
