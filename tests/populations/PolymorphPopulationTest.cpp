/*
 * Exercises PolymorphPopulation directly, mostly with no environment, through the small cells()
 * factory. The tests check how the constructor sizes the captured, request and product vectors
 * from the substrate set and the genome. They check that captures are capped by the cells'
 * capacity, and that the stock decays and takes back products once both secretion and reproduction
 * have run. They also cover synthesis strategies, mutations, gene maps, infection checks, binary
 * codes and appends. Member state is read and written directly to set up each case, so every case
 * builds a fresh population.
 */
#include "populations/PolymorphPopulation.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "control/Settings.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "support/CerrCapture.h"
#include "support/Genomes.h"

namespace {

// A population without environment over `nsNumber` and `ssNumber` substrates.
std::unique_ptr<PolymorphPopulation> cells(const PopulationGenome& genome, double size,
                                           int nsNumber, int ssNumber, float capacity = 5e5f) {
  // Both per-cell capacities take `capacity`, so one limit governs nonspecific and specific
  // captures alike; death rate is 0, productivity 1e7, the increaser SYMBIOTIC, and every
  // substrate concentration starts at 0.
  return std::make_unique<PolymorphPopulation>(
      nullptr, SubstratesSet(nsNumber, 0.0f, ssNumber, 0.0f, 1.0f), size, genome, 0.0f, "SYMBIOTIC",
      1e7f, capacity, capacity);
}

TEST(PolymorphPopulationConstruction, SizesTheVectorsBySubstratesAndListsTheGeneNumbers) {
  // Two N genes, one S gene and two P genes: geneCount counts these five, and the P genes keep
  // genome order, so getSynthesizedIndices gives {1, 0} rather than sorted indices.
  PopulationGenome genome = genomeOf({gene(GENE_N, 0, 1), gene(GENE_N, 2, 1)}, {gene(GENE_S, 1, 1)},
                                     {gene(GENE_P, 1, 1), gene(GENE_P, 0, 1)});
  // After the genome come the death rate, the increaser name, the mean productivity, then the
  // nonspecific and specific capacities per cell, as the checks below confirm one by one.
  PolymorphPopulation population(nullptr, SubstratesSet(3, 1.0f, 2, 1.0f, 1.0f), 250, genome, 0.5f,
                                 "LIEBIG", 2e6f, 3e7f, 4e5f);
  EXPECT_EQ(population.size, 250);
  EXPECT_EQ(population.geneCount, 5);
  // Captured and request vectors follow the substrate set (3 nonspecific, 2 specific), not the
  // genes; products take the specific count.
  EXPECT_EQ(population.capturedNS, std::vector<double>(3, 0.0));
  EXPECT_EQ(population.nsRequests, std::vector<float>(3, 0.0f));
  EXPECT_EQ(population.capturedSS, std::vector<double>(2, 0.0));
  EXPECT_EQ(population.ssRequests, std::vector<float>(2, 0.0f));
  EXPECT_EQ(population.synthesized, std::vector<double>(2, 0.0));
  EXPECT_EQ(population.nGeneSubstrates, std::vector<int>({0, 2}));
  EXPECT_EQ(population.sGeneSubstrates, std::vector<int>({1}));
  EXPECT_EQ(population.getSynthesizedIndices(), std::vector<int>({1, 0}));
  EXPECT_EQ(population.meanCellProductivity, 2e6);
  EXPECT_EQ(population.nsCapacityPerCell, 3e7);
  EXPECT_EQ(population.ssCapacityPerCell, 4e5);
  EXPECT_EQ(population.deathRate, 0.5f);
  EXPECT_EQ(population.increaserName, "LIEBIG");
  ASSERT_NE(population.processor, nullptr);
  EXPECT_EQ(population.processor->increaserName, "LIEBIG");
  EXPECT_NE(population.synthesisStrategy, nullptr);
  // A strategy object exists although its name is still empty; the name stays empty until
  // setSynthesisStrategy is called.
  EXPECT_EQ(population.synthesisStrategyName, "");
  EXPECT_FALSE(population.secreted);
  EXPECT_FALSE(population.reproduced);
}

TEST(PolymorphPopulationConstruction, ShorterFormsTakeTheDefaultCapacitiesAndTheSymbioticStrategy) {
  const SubstratesSet substrates(1, 1.0f, 1, 1.0f, 1.0f);
  const PopulationGenome genome = genomeOf({gene(GENE_N, 0, 1)});
  // Omitting the trailing arguments gives productivity 1e7 and capacities of 5e7 and 5e5 per cell;
  // the five-argument form also picks the SYMBIOTIC increaser, which reaches the processor too.
  PolymorphPopulation six(nullptr, substrates, 10, genome, 0.1f, "LIEBIG");
  PolymorphPopulation five(nullptr, substrates, 10, genome, 0.1f);
  for (const PolymorphPopulation* population : {&six, &five}) {
    EXPECT_EQ(population->meanCellProductivity, 1e7);
    EXPECT_EQ(population->nsCapacityPerCell, 5e7);
    EXPECT_EQ(population->ssCapacityPerCell, 5e5);
  }
  EXPECT_EQ(six.increaserName, "LIEBIG");
  EXPECT_EQ(five.increaserName, "SYMBIOTIC");
  EXPECT_EQ(five.processor->increaserName, "SYMBIOTIC");
}

TEST(PolymorphPopulationWithoutNSPGenes, HasNoVectorsNorEnginesAndItsStepsDoNothing) {
  // Only immunity genes: they are not counted in geneCount, so no vector is allocated and no
  // processor or strategy is built.
  PolymorphPopulation population(nullptr, SubstratesSet(2, 1.0f, 1, 1.0f, 1.0f), 500,
                                 genomeOf({}, {}, {}, {gene(GENE_I, 1, 1), gene(GENE_I, 2, 1)}),
                                 0.1f);
  EXPECT_EQ(population.geneCount, 0);
  EXPECT_TRUE(population.capturedNS.empty());
  EXPECT_TRUE(population.capturedSS.empty());
  EXPECT_TRUE(population.synthesized.empty());
  EXPECT_TRUE(population.nsRequests.empty());
  EXPECT_TRUE(population.ssRequests.empty());
  EXPECT_EQ(population.processor, nullptr);
  EXPECT_EQ(population.synthesisStrategy, nullptr);

  // With no N, S or P genes, each step returns without touching size, growth or the handshake
  // flags.
  population.askEnvironmentForResources();
  population.secreteProducts();
  population.reproduceMPI(500);
  population.reproduce(500);
  EXPECT_EQ(population.size, 500);
  EXPECT_EQ(population.relativeGrowth, 0.0f);
  EXPECT_FALSE(population.secreted);
  EXPECT_FALSE(population.reproduced);
  EXPECT_EQ(population.getBinaryCode(), "| | | | immune: 6 | phages: 0 |");
}

TEST(PolymorphPopulationCapture, TakesTheOfferUpToWhatItsCellsCanHold) {
  // Each case seeds both stocks with the same value and offers the same amount to both capture
  // methods; with 10 cells holding 5 each, the room is 50.
  struct Case {
    const char* name;
    double stock, offered, taken, stockAfter;
  };
  // 10 cells holding 5 molecules each.
  const Case cases[] = {{"room for the whole offer", 20, 10, 10, 30},
                        {"offer equal to the room", 20, 30, 30, 50},
                        {"room for part of the offer", 20, 100, 30, 50},
                        {"stock above the limit", 200, 1, -150, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto population = cells(genomeOf({gene(GENE_N, 0, 1)}), 10, 1, 1, 5.0f);
    population->capturedSS = {c.stock};
    population->capturedNS = {c.stock};
    // The return is min(offer, 50 - stock): an offer of 10 on 20 fits whole, an offer of 100 takes
    // only 30, and a stock of 200 gives back 150 as a negative take, leaving the stock at the
    // limit.
    EXPECT_EQ(population->captureSpecSubstrate(0, c.offered), c.taken);
    EXPECT_EQ(population->captureNonSpecSubstrate(0, c.offered), c.taken);
    EXPECT_EQ(population->capturedSS[0], c.stockAfter);
    EXPECT_EQ(population->capturedNS[0], c.stockAfter);
  }
}

TEST(PolymorphPopulationCapture, IndicesOutsideTheVectorsThrow) {
  auto population = cells(genomeOf({gene(GENE_N, 3, 1)}), 10, 1, 1);
  // One nonspecific and one specific substrate, so indices 1 and -1 fall outside every vector,
  // including the one-element product vector.
  EXPECT_THROW(population->captureSpecSubstrate(1, 5), std::out_of_range);
  EXPECT_THROW(population->captureNonSpecSubstrate(-1, 5), std::out_of_range);
  EXPECT_THROW(population->setSynthesizedSubstrate(1, 5), std::out_of_range);
  // Its N gene names nonspecific substrate 3 of 1.
  EXPECT_THROW(population->askEnvironmentForResources(), std::out_of_range);
}

// With 500 per cell (5000 in all), the S-gene stock decays from 2000 to 2 and takes back all 1000
// of its product, giving 1002 and leaving 0. With 50 per cell (500 in all), only 498 fits above
// the decayed 2, so 502 of the product stays. Substrates without an S gene just shrink by a factor
// of 1000 and keep their product.
TEST(PolymorphPopulationSelfCapture, TheStockDecaysAndTakesBackTheProductOfConsumedSubstrates) {
  struct Case {
    double capacityPerCell;
    std::vector<double> stock, synthesized;
  };
  // 10 cells, an S gene for specific substrate 0 only; both stocks 2000 and products 1000.
  const Case cases[] = {{500, {2000 * 0.001 + 1000, 2}, {0, 1000}},
                        {50, {500, 2}, {1000 - 498, 1000}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacityPerCell);
    auto population = cells(genomeOf({gene(GENE_N, 0, 1)}, {gene(GENE_S, 0, 1)}), 10, 1, 2,
                            static_cast<float>(c.capacityPerCell));
    population->capturedNS = {3000};
    population->capturedSS = {2000, 2000};
    population->synthesized = {1000, 1000};
    population->processCapturedSubstrates();
    EXPECT_DOUBLE_EQ(population->capturedNS[0], 3);
    EXPECT_DOUBLE_EQ(population->capturedSS[0], c.stock[0]);
    EXPECT_DOUBLE_EQ(population->capturedSS[1], c.stock[1]);
    EXPECT_DOUBLE_EQ(population->synthesized[0], c.synthesized[0]);
    EXPECT_DOUBLE_EQ(population->synthesized[1], c.synthesized[1]);
  }
}

TEST(PolymorphPopulationHandshake,
     TheStockIsProcessedOnceAfterTheSecondOfSecretionAndReproduction) {
  using Step = void (*)(PolymorphPopulation&);
  const Step secrete = [](PolymorphPopulation& p) { p.secreteProducts(); };
  const Step reproduce = [](PolymorphPopulation& p) { p.reproduce(0); };
  const std::pair<Step, Step> orders[] = {{secrete, reproduce}, {reproduce, secrete}};
  // Whichever step comes first only raises its flag and leaves the stock. The second processes it
  // (1000 decays to 1) and clears both flags, so a further pair processes once more, down to
  // 0.001.
  for (const auto& [first, second] : orders) {
    // No specific substrates: secretion has nothing to hand to an environment.
    auto population = cells(genomeOf({gene(GENE_N, 0, 1)}), 10, 1, 0);
    population->capturedNS = {1000};
    first(*population);
    EXPECT_EQ(population->capturedNS[0], 1000);
    EXPECT_NE(population->secreted, population->reproduced);
    second(*population);
    EXPECT_DOUBLE_EQ(population->capturedNS[0], 1);
    EXPECT_FALSE(population->secreted);
    EXPECT_FALSE(population->reproduced);
    first(*population);
    second(*population);
    EXPECT_DOUBLE_EQ(population->capturedNS[0], 0.001);
  }
}

// relativeGrowth is overwritten by each reproduce: 0 for ten cells with nothing captured, and NaN
// once size is 0.
TEST(PolymorphPopulationReproduce, RelativeGrowthIsZeroForCellsAndNaNForNone) {
  auto population = cells(genomeOf({gene(GENE_N, 0, 1)}), 10, 1, 0);
  population->relativeGrowth = 3;
  population->reproduce(10);
  EXPECT_EQ(population->relativeGrowth, 0.0f);
  population->size = 0;
  population->reproduce(10);
  EXPECT_TRUE(std::isnan(population->relativeGrowth));
}

// An empty name selects SIMPLE and writes its id into genomeID.ss; production is then 3 × 10 × 2 =
// 60 for the single P gene of allele 2.
TEST(PolymorphPopulationSynthesisStrategy, AnEmptyNameInstallsTheSimpleStrategy) {
  auto population = cells(genomeOf({}, {}, {gene(GENE_P, 0, 2)}), 10, 0, 1);
  population->meanCellProductivity = 3;
  population->genome.genomeID.ss = 7;
  population->setSynthesisStrategy("");
  EXPECT_EQ(population->synthesisStrategyName, "SIMPLE");
  EXPECT_EQ(population->genome.genomeID.ss, SynthesisStrategies::getSynthStrategyID("SIMPLE"));
  population->processSubstratesProduction();
  EXPECT_EQ(population->synthesized[0], 3 * 10 * 2);  // productivity x cells x mean allele
}

// An unknown name is kept as given, and the strategy id becomes -1 with a message on cerr.
// Production still follows the simple rule at the default productivity: 1e7 × 10 × 2.
TEST(PolymorphPopulationSynthesisStrategy, AnUnknownNameGivesTheSimpleStrategyAndCodeMinusOne) {
  auto population = cells(genomeOf({}, {}, {gene(GENE_P, 0, 2)}), 10, 0, 1);
  CerrCapture capture;
  population->setSynthesisStrategy("NO_SUCH_STRATEGY");
  EXPECT_EQ(population->synthesisStrategyName, "NO_SUCH_STRATEGY");
  EXPECT_EQ(population->genome.genomeID.ss, -1);
  EXPECT_NE(capture.text().find("Bad synthesis strategy index!\n"), std::string::npos);
  population->processSubstratesProduction();
  EXPECT_EQ(population->synthesized[0], 1e7 * 10 * 2);
}

TEST(PolymorphPopulationMutation, ReturnsTheEventTextOnlyWhenTheGeneExists) {
  struct Case {
    GeneType type;
    int subNum;
    float from, to, concentration;
    const char* text;
  };
  // Only an existing gene of the given type and number yields text, and its concentration 0.1
  // prints as 10%. Number 7, or type S where only an N gene exists, returns an empty string.
  const Case cases[] = {{GENE_N, 2, 1.0f, 1.5f, 0.1f,
                         "Mutation: gene 2 (type 0) from 1 to 1.5 position were transfered 10%"},
                        {GENE_N, 7, 0.25f, 3.0f, 0.5f, ""},
                        {GENE_S, 2, 0.25f, 3.0f, 0.5f, ""}};
  for (const Case& c : cases) {
    auto population = cells(genomeOf({gene(GENE_N, 2, 1)}), 10, 3, 0);
    CerrCapture capture;
    EXPECT_EQ(population->doMutation(c.type, c.subNum, c.from, c.to, c.concentration), c.text);
  }
  auto population = cells(genomeOf({gene(GENE_N, 2, 1)}), 10, 3, 0);
  // The mutation keeps the old allele value and appends the new one, giving {1.0, 1.5}.
  population->doMutation(GENE_N, 2, 1.0f, 1.5f, 0.1f);
  EXPECT_EQ(population->genome.genesN[0].alleleValues, std::vector<float>({1.0f, 1.5f}));
}

TEST(PolymorphPopulationGeneMap, ListsEveryGeneWithItsAllelesUnderThePolymorphHeading) {
  // Each gene prints its prefix and substrate number, then (value, concentration) pairs; P genes
  // use the prefix PS, and a single-allele gene shows concentration 1.
  auto population = cells(genomeOf({gene(GENE_N, 0, {1, 2}, {0.25f, 0.75f})}, {gene(GENE_S, 1, 3)},
                                   {gene(GENE_P, 0, 0.5f)}, {gene(GENE_I, 2, 1)}),
                          10, 1, 2);
  EXPECT_EQ(population->getGeneMap(),
            "Polymorph:\t# N0\t(1, 0.25)\t(2, 0.75)\t# S1\t(3, 1)\t# PS0\t(0.5, 1)\t# I2\t(1, 1)");
}

TEST(PolymorphPopulationInfection, ImmunityGenesBlockThePhageOfTheirNumber) {
  // Immunity genes 0 and 3: only the first phage gene's number decides, so {V3, V1} is blocked
  // while {V1, V3} passes. An empty phage list passes for a population without immunity genes but
  // throws for one with them.
  auto immune = cells(
      genomeOf({gene(GENE_N, 0, 1)}, {}, {}, {gene(GENE_I, 0, 1), gene(GENE_I, 3, 1)}), 10, 1, 0);
  auto open = cells(genomeOf({gene(GENE_N, 0, 1)}), 10, 1, 0);
  EXPECT_FALSE(immune->canBeInfected({gene(GENE_V, 3, 1), gene(GENE_V, 1, 1)}));
  EXPECT_TRUE(immune->canBeInfected({gene(GENE_V, 1, 1), gene(GENE_V, 3, 1)}));
  EXPECT_TRUE(open->canBeInfected({gene(GENE_V, 3, 1)}));
  EXPECT_TRUE(open->canBeInfected({}));
  EXPECT_THROW(immune->canBeInfected({}), std::out_of_range);
}

TEST(PolymorphPopulationCode, TheBinaryCodeRowCoversTheRunsSubstrates) {
  // Each of the first three fields has one digit per substrate of the run: three nonspecific, two
  // specific and two product slots; the N genes at 0 and 2 give 1 0 1.
  auto population = cells(genomeOf({gene(GENE_N, 0, 1), gene(GENE_N, 2, 1)}, {gene(GENE_S, 1, 1)},
                                   {gene(GENE_P, 0, 1)}),
                          10, 3, 2);
  EXPECT_EQ(population->getBinaryCode(), "| 1 0 1 | 0 1 | 1 0 | immune: 0 | phages: 0 |");

  // setCode replaces the whole genome id, label included, and the row is redrawn from it: n = 2
  // marks nonspecific substrate 1, d = 2 marks product 1, and i and v print as plain numbers.
  PopulationGenomeID code;
  code.ts = 3;
  code.n = 2;
  code.c = {0};
  code.d = 2;
  code.i = 4;
  code.v = 8;
  code.label = "infected";
  population->setCode(code);
  EXPECT_EQ(population->genome.genomeID, code);
  EXPECT_EQ(population->genome.genomeID.label, "infected");
  EXPECT_EQ(population->getBinaryCode(), "| 0 1 0 | 1 0 | 0 1 | immune: 4 | phages: 8 |");
}

TEST(PolymorphPopulationAppend, CellsOfTheSameGenomeJoinWithTheirSpectra) {
  // Appending 300 cells to 100 merges the allele values and weighs their concentrations by size:
  // 100/400 = 0.25 for allele 1 and 300/400 = 0.75 for allele 2.
  auto population = cells(genomeOf({gene(GENE_N, 0, 1)}), 100, 1, 0);
  population->appendSubpopulation(genomeOf({gene(GENE_N, 0, 2)}), 300);
  EXPECT_EQ(population->size, 400);
  EXPECT_EQ(population->genome.genesN[0].alleleValues, std::vector<float>({1, 2}));
  EXPECT_EQ(population->genome.genesN[0].alleleConcentrations, std::vector<float>({0.25f, 0.75f}));
}

TEST(PolymorphPopulationAppend, ThePhageAndInfectedMergesAreRefused) {
  auto population = cells(genomeOf({gene(GENE_N, 0, 1)}), 100, 1, 0);
  const PopulationGenome other = genomeOf({gene(GENE_N, 0, 2)});
  CerrCapture capture;
  // Both forms that carry phage genes are rejected with the same cerr line, and they change
  // neither the size nor the alleles.
  population->appendSubpopulation(other, 50, {gene(GENE_V, 1, 1)}, 10, 1.0f);
  population->appendSubpopulation(other, 50, {gene(GENE_V, 1, 1)});
  const std::string refusal =
      "Wrong append subpopulation, use inherited classes: Infected or Phage\n";
  EXPECT_EQ(capture.text(), refusal + refusal);
  EXPECT_EQ(population->size, 100);
  EXPECT_EQ(population->genome.genesN[0].alleleValues, std::vector<float>({1}));
}

}  // namespace
