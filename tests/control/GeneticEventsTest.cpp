#include "control/GeneticEvents.h"

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/MiraHistory.h"
#include "control/RunLog.h"
#include "control/RunRecords.h"
#include "control/MiraProcessorTextOut.h"
#include "control/Settings.h"
#include "environment/Environment.h"
#include "genetics/StochasticUtils.h"
#include "populations/PolymorphPopulation.h"
#include "populations/PopulationSet.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"
#include "support/CerrCapture.h"
#include "support/Genomes.h"
#include "support/TempWorkDir.h"

namespace {

using Strings = std::vector<std::string>;

// Every recorded event carries this iteration, which is why each expected history line starts with
// "Iter 3".
constexpr long kIteration = 3;
constexpr unsigned int kScriptLine = 13;  // the line (as an editor numbers it) the commands stand on

// Holds a single N gene, subNum 0, and nothing else, so losing that gene would leave no growth
// gene.
const PopulationGenome kAcceptorGenome = genomeOf({gene(GENE_N, 0, 1.0f)});

// Most presented alleles: 2 for S1, 4 for S2, 8 for P0.
PopulationGenome donorGenome() {
  // The three lists hold the N, S and P genes. A script's SUB_NUM counts from 1, so SUB_NUM 2
  // names S gene 1 (alleles 1, 2, 3) and SUB_NUM 3 names S gene 2 (alleles 4, 5).
  return genomeOf(
      {gene(GENE_N, 0, 1.0f)},
      {gene(GENE_S, 1, {1, 2, 3}, {0.2f, 0.5f, 0.3f}), gene(GENE_S, 2, {4, 5}, {0.6f, 0.4f})},
      {gene(GENE_P, 0, {7, 8}, {0.1f, 0.9f})});
}

class GeneticEventsTest : public ::testing::Test {
 protected:
  // Registers the increasers and synthesis strategies once for the suite, before any declare names
  // the "LIEBIG" increaser.
  static void SetUpTestSuite() {
    IncreasersCollection::initCollection();
    SynthesisStrategies::initStrategies();
  }

  // Puts back the four beta settings copied when the fixture was built, since the random transfer
  // and loss tests overwrite them.
  void TearDown() override {
    Settings::BETA_MEAN_NS = betaMeanNS;
    Settings::BETA_DISP_NS = betaDispersionNS;
    Settings::BETA_MEAN_SP = betaMeanSP;
    Settings::BETA_DISP_SP = betaDispersionSP;
  }

  // Adds a population of the given size with fixed kinetic parameters and returns the one just
  // appended at the back of the set.
  PolymorphPopulation& declare(const PopulationGenome& genome, double size) {
    EXPECT_TRUE(set.addNewPopulation(genome, size, 0.0f, 1e7f, 5e7f, 5e5f, "LIEBIG", substrates));
    return *set.populations.back();
  }

  // Population 1 takes genes, population 2 gives them, population 3 is a phage.
  void declareCommunity() {
    declare(kAcceptorGenome, 1000);
    declare(donorGenome(), 1000);
    // The phage is the third population, number 3 in script instructions.
    set.addPhagePopulation({GeneticSpectrumVector(0, 1.0f, GENE_V, "Virus")}, 1e6, nullptr);
  }

  // Each call binds the shared set and history anew, so instructions issued in sequence act on the
  // same community.
  GeneticEvents events() { return GeneticEvents(set, history, kIteration, kScriptLine); }

  // Sizes and genes of every population.
  Strings state() const {
    Strings lines;
    for (const PolymorphPopulation* population : set.populations) {
      lines.push_back(std::to_string(population->size) + " " + population->getGeneMap());
    }
    return lines;
  }

  const float betaMeanNS = Settings::BETA_MEAN_NS;
  const float betaDispersionNS = Settings::BETA_DISP_NS;
  const float betaMeanSP = Settings::BETA_MEAN_SP;
  const float betaDispersionSP = Settings::BETA_DISP_SP;
  SubstratesSet substrates{4, 1.0f, 4, 0.0f, 1.0f};
  std::vector<float> inflow{1.0f, 1.0f, 1.0f, 1.0f};
  PopulationSet set;
  Environment vessel{&set, substrates, 0.1f, inflow, 1.0f};
  MiraHistory history;
};

TEST_F(GeneticEventsTest, MutationCommandIsReadInAnyCase) {
  declare(genomeOf({gene(GENE_N, 0, 1.0f)}, {gene(GENE_S, 0, 1.0f)}), 1000);
  CerrCapture capture;
  // Lower-case keys, surrounding spaces and the empty item between ";;" are all accepted. The TO
  // allele 2.5 is added next to allele 1, and COUNT 0.01 is logged as 1%.
  events().mutationInstruction(" pop:1; gene_type:s;; sub_num:0; from:1; to:2.5; count:0.01 ");
  EXPECT_EQ(set.populations[0]->genome.genesS[0].alleleValues, std::vector<float>({1.0f, 2.5f}));
  EXPECT_EQ(
      history.events,
      Strings({"Iter 3:\tMutation: gene 0 (type 1) from 1 to 2.5 position were transfered 1%"}));
}

struct AlleleCase {
  const char* allelePiece;
  float transferred;
};

class SingleGeneTransfer : public GeneticEventsTest,
                           public ::testing::WithParamInterface<AlleleCase> {};

// Donor gene S2 (stored as S1) has alleles 1, 2 and 3.
TEST_P(SingleGeneTransfer, CarriesTheDonorAlleleTheCommandNames) {
  declareCommunity();
  CerrCapture capture;
  events().hgtInstruction(std::string("ACCEPTOR: 1; DONOR: 2; GENE_TYPE: S; SUB_NUM: 2; ") +
                          GetParam().allelePiece + "; P_SIZE: 100");
  // The founded population is appended as the fourth, and its 100 cells come out of the acceptor,
  // leaving 900 of 1000.
  ASSERT_EQ(set.size(), 4u);
  const PolymorphPopulation& founded = *set.populations[3];
  ASSERT_EQ(founded.genome.genesS.size(), 1u);
  EXPECT_EQ(founded.genome.genesS[0].subNum, 1);
  EXPECT_EQ(founded.genome.genesS[0].alleleValues, std::vector<float>({GetParam().transferred}));
  EXPECT_EQ(founded.size, 100);
  EXPECT_EQ(set.populations[0]->size, 900);
  EXPECT_EQ(history.events,
            Strings({"Iter 3:\tHGT: Population with transfered genes (NS utilization - 0 genes, "
                     "SS utilization - 1 genes, SS synthesis - 0 genes) was added."}));
}

// With the donor alleles 1, 2 and 3, an empty piece (which leaves an empty item) gives 3,
// "GREATEST:2" gives 2 and "low:0" gives 1; the key is read in any case.
INSTANTIATE_TEST_SUITE_P(AllelePieces, SingleGeneTransfer,
                         ::testing::Values(AlleleCase{"", 3}, AlleleCase{"ALLELE: GREATEST:2", 2},
                                           AlleleCase{"allele: low:0", 1}));

TEST_F(GeneticEventsTest, SeveralGenesCarryTheDonorsMostPresentedAlleles) {
  declareCommunity();
  CerrCapture capture;
  events().hgtInstruction(
      "ACCEPTOR: 1; DONOR: 2; GENE_TYPE: S; SUB_NUM: 3; GENE_TYPE: P; "
      "SUB_NUM: 1; POP_SIZE: 50");
  ASSERT_EQ(set.size(), 4u);
  const PopulationGenome& founded = set.populations[3]->genome;
  ASSERT_EQ(founded.genesS.size(), 1u);
  // SUB_NUM 3 names S gene 2, with alleles 4 (0.6) and 5 (0.4), and SUB_NUM 1 names P gene 0,
  // whose 8 has 0.9. POP_SIZE is taken like P_SIZE, so 50 cells leave the acceptor.
  EXPECT_EQ(founded.genesS[0].alleleValues, std::vector<float>({4}));
  ASSERT_EQ(founded.genesP.size(), 1u);
  EXPECT_EQ(founded.genesP[0].alleleValues, std::vector<float>({8}));
  EXPECT_EQ(set.populations[0]->size, 950);
  EXPECT_EQ(history.events,
            Strings({"Iter 3:\tHGT: Population with transfered genes (NS utilization - 0 genes, "
                     "SS utilization - 1 genes, SS synthesis - 1 genes) was added."}));
}

TEST_F(GeneticEventsTest, GenesTheAcceptorHasAreReportedAndNotCounted) {
  declareCommunity();
  CerrCapture capture;
  events().hgtInstruction(
      "ACCEPTOR: 1; DONOR: 2; GENE_TYPE: N; SUB_NUM: 1; GENE_TYPE: S; "
      "SUB_NUM: 2, 3; P_SIZE: 100");
  // N SUB_NUM 1 is gene 0, which the acceptor already has: it is reported on cerr and counted as 0
  // NS genes, yet the founded population keeps the acceptor's own N gene.
  EXPECT_NE(capture.text().find("Already has such gene: type = 0, num = 0\n"), std::string::npos);
  ASSERT_EQ(set.size(), 4u);
  const PopulationGenome& founded = set.populations[3]->genome;
  EXPECT_EQ(founded.genesN.size(), 1u);
  ASSERT_EQ(founded.genesS.size(), 2u);
  EXPECT_EQ(founded.genesS[0].alleleValues, std::vector<float>({2}));
  EXPECT_EQ(history.events,
            Strings({"Iter 3:\tHGT: Population with transfered genes (NS utilization - 0 genes, "
                     "SS utilization - 2 genes, SS synthesis - 0 genes) was added."}));
}

TEST_F(GeneticEventsTest, ATransferOfNoGeneReturnsTheCellsToTheAcceptor) {
  declareCommunity();
  CerrCapture capture;
  // Without any GENE_TYPE nothing is carried, so the 100 cells go back to the acceptor and only
  // the event line is recorded.
  events().hgtInstruction("ACCEPTOR: 1; DONOR: 2; P_SIZE: 100");
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(set.populations[0]->size, 1000);
  EXPECT_EQ(history.events,
            Strings({"Iter 3:\tHGT: Population was not added (appended as a subpopulation)"}));
}

// COUNT is a float: 0.1f of 1000 cells is 100.0000015.
TEST_F(GeneticEventsTest, GeneLossSplitsTheCountedShareOff) {
  declareCommunity();
  CerrCapture capture;
  events().geneLossInstruction("POP: 2; GENE_TYPE: S; SUB_NUM: 2; COUNT: 0.1");
  ASSERT_EQ(set.size(), 4u);
  EXPECT_NEAR(set.populations[3]->size, 100, 1e-5);
  EXPECT_NEAR(set.populations[1]->size, 900, 1e-5);
  // The donor's two S genes become one in the split-off share; cerr reports the deleted gene in
  // script numbering, num = 2.
  EXPECT_EQ(set.populations[3]->genome.genesS.size(), 1u);
  EXPECT_NE(capture.text().find("Deleting gene: type = 1, num = 2\n"), std::string::npos);
  EXPECT_EQ(history.events,
            Strings({"Iter 3:\tPopulation with deleted genes (NS utilization - 0 genes, "
                     "SS utilization - 1 genes, SS synthesis - 0 genes) was added."}));
}

TEST_F(GeneticEventsTest, GeneLossNamesAPopulationNumberBeyondTheSetAsUnsigned) {
  declareCommunity();
  const Strings before = state();
  for (const auto& [number, message] :
       {std::pair<const char*, const char*>{"7", "No population with such number: 7\n"},
        {"-1", "No population with such number: 4294967295\n"}}) {
    CerrCapture capture;
    events().geneLossInstruction(std::string("pop:") + number +
                                 "; gene_type:N; sub_num:1; count:0.1");
    // A number past the set is reported on cerr without an exception. "-1" read as an unsigned
    // number wraps to 4294967295.
    EXPECT_EQ(capture.text(), message);
  }
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(history.events.empty());
}

TEST_F(GeneticEventsTest, PopulationNumbersOutsideTheSetEndTheCommandWithOutOfRange) {
  declareCommunity();
  const Strings before = state();
  // Unlike numbers past the set in gene loss, POP 0 and these other numbers end the call with
  // std::out_of_range, and the set and history stay unchanged.
  EXPECT_THROW(events().geneLossInstruction("POP: 0; COUNT: 0.1"), std::out_of_range);
  EXPECT_THROW(events().mutationInstruction("POP: 4; GENE_TYPE: N; FROM: 1; TO: 2; COUNT: 0.1"),
               std::out_of_range);
  EXPECT_THROW(events().mutation(-1, GENE_N, 0, 1, 2, 0.1f), std::out_of_range);
  EXPECT_THROW(events().hgtInstruction("ACCEPTOR: 1; DONOR: 9; P_SIZE: 10"), std::out_of_range);
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(history.events.empty());
}

struct RefusalCase {
  const char* name;
  void (GeneticEvents::*command)(const std::string&);
  const char* instruction;
  const char* message;
};

void PrintTo(const RefusalCase& refusal, std::ostream* os) { *os << refusal.name; }

class Refusals : public GeneticEventsTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, ChangeNothingAndSayWhy) {
  declareCommunity();
  const Strings before = state();
  CerrCapture capture;
  GeneticEvents genetic = events();
  (genetic.*GetParam().command)(GetParam().instruction);
  EXPECT_EQ(capture.text(), std::string(GetParam().message) + "\n");
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(history.events.empty());
}

constexpr auto kMutation = &GeneticEvents::mutationInstruction;
constexpr auto kHgt = &GeneticEvents::hgtInstruction;
constexpr auto kGeneLoss = &GeneticEvents::geneLossInstruction;

// gtest builds test names from info.param.name, so each name must be unique and hold only letters,
// digits or underscores. The "X" in one expected warning shows that the instruction is upper-cased
// before the refusal is worded. SUB_NUM 0 is refused because script gene numbers start at 1.
// 1000.5 exceeds the acceptor's 1000 cells. Population 1 has no S gene to give as a donor, and
// losing its only N gene would leave it without N, S or P genes.
INSTANTIATE_TEST_SUITE_P(
    Commands, Refusals,
    ::testing::Values(
        RefusalCase{"MutationWithoutGeneType", kMutation, "POP: 2; FROM: 1; TO: 2; COUNT: 0.1",
                    "Warning! Script line 13: MUTATION: no GENE_TYPE given (command ignored)"},
        RefusalCase{"MutationWithoutCount", kMutation, "POP: 2; GENE_TYPE: S; FROM: 1; TO: 2",
                    "Warning! Script line 13: MUTATION: no COUNT given (command ignored)"},
        RefusalCase{"MutationWithUnreadableTo", kMutation,
                    "POP: 2; GENE_TYPE: S; FROM: 1; TO: high; COUNT: 0.1",
                    "Warning! Script line 13: MUTATION: TO unreadable (command ignored)"},
        RefusalCase{"MutationFromNan", kMutation,
                    "POP: 2; GENE_TYPE: S; FROM: nan; TO: 2; COUNT: 0.1",
                    "Warning! Script line 13: MUTATION: FROM is not finite (command ignored)"},
        RefusalCase{"HgtWithoutAcceptor", kHgt, "DONOR: 2; P_SIZE: 10",
                    "Warning! Script line 13: HGT: no ACCEPTOR given (command ignored)"},
        RefusalCase{"HgtWithoutSize", kHgt, "ACCEPTOR: 1; DONOR: 2; GENE_TYPE: S; SUB_NUM: 2",
                    "Warning! Script line 13: HGT: no P_SIZE given (command ignored)"},
        RefusalCase{"HgtGeneWithoutType", kHgt, "ACCEPTOR: 1; DONOR: 2; SUB_NUM: 2; P_SIZE: 10",
                    "Warning! Script line 13: HGT: no GENE_TYPE given before SUB_NUM (command ignored)"},
        RefusalCase{"HgtUnreadableGeneNumber", kHgt,
                    "ACCEPTOR: 1; DONOR: 2; GENE_TYPE: S; SUB_NUM: x; P_SIZE: 10",
                    "Warning! Script line 13: HGT: SUB_NUM item \"X\" is not a gene number (command ignored)"},
        RefusalCase{"GeneLossGeneNumberZero", kGeneLoss,
                    "POP: 2; GENE_TYPE: S; SUB_NUM: 0; COUNT: 0.1",
                    "Warning! Script line 13: GENE_LOSS: SUB_NUM item \"0\" is not a gene number (command "
                    "ignored)"},
        RefusalCase{"HgtInfiniteGeneNumber", kHgt,
                    "ACCEPTOR: 1; DONOR: 2; GENE_TYPE: S; SUB_NUM: 2, inf; P_SIZE: 10",
                    "Warning! Script line 13: HGT: SUB_NUM is not finite (command ignored)"},
        RefusalCase{"HgtInfiniteSize", kHgt, "ACCEPTOR: 1; DONOR: 2; P_SIZE: inf",
                    "Warning! Script line 13: HGT: P_SIZE is not finite (command ignored)"},
        RefusalCase{"HgtNegativeSize", kHgt, "ACCEPTOR: 1; DONOR: 2; P_SIZE: -5",
                    "Warning! Script line 13: HGT: P_SIZE -5 must lie between 0 and the acceptor's 1000 cells "
                    "(command ignored)"},
        RefusalCase{"HgtSizeAboveTheAcceptor", kHgt, "ACCEPTOR: 1; DONOR: 2; P_SIZE: 1000.5",
                    "Warning! Script line 13: HGT: P_SIZE 1000.5 must lie between 0 and the acceptor's 1000 cells "
                    "(command ignored)"},
        RefusalCase{"HgtIntoAPhage", kHgt, "ACCEPTOR: 3; DONOR: 2; P_SIZE: 10",
                    "Warning! Script line 13: HGT: acceptor population 3 is a phage population (command ignored)"},
        RefusalCase{"HgtOfAGeneTheDonorLacks", kHgt,
                    "ACCEPTOR: 2; DONOR: 1; GENE_TYPE: N; SUB_NUM: 1; GENE_TYPE: S; SUB_NUM: 2; "
                    "P_SIZE: 10",
                    "Warning! Script line 13: HGT: donor population 1 has no S gene 2 (command ignored)"},
        RefusalCase{"GeneLossWithoutCount", kGeneLoss, "POP: 2; GENE_TYPE: S; SUB_NUM: 2",
                    "Warning! Script line 13: GENE_LOSS: no COUNT given (command ignored)"},
        RefusalCase{"GeneLossGeneWithoutType", kGeneLoss, "POP: 2; SUB_NUM: 2; COUNT: 0.1",
                    "Warning! Script line 13: GENE_LOSS: no GENE_TYPE given before SUB_NUM (command ignored)"},
        RefusalCase{"GeneLossCountAboveOne", kGeneLoss, "POP: 2; COUNT: 1.5",
                    "Warning! Script line 13: GENE_LOSS: COUNT 1.5 must lie between 0 and 1 (command ignored)"},
        RefusalCase{"GeneLossNegativeCount", kGeneLoss, "POP: 2; COUNT: -0.1",
                    "Warning! Script line 13: GENE_LOSS: COUNT -0.1 must lie between 0 and 1 (command ignored)"},
        RefusalCase{"GeneLossNanCount", kGeneLoss, "POP: 2; COUNT: nan",
                    "Warning! Script line 13: GENE_LOSS: COUNT is not finite (command ignored)"},
        RefusalCase{"GeneLossOfEveryGrowthGene", kGeneLoss,
                    "POP: 1; GENE_TYPE: N; SUB_NUM: 1; COUNT: 0.5",
                    "Warning! Script line 13: GENE_LOSS: population 1 would be left without N, S or P genes "
                    "(command ignored)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// 0.001 * 5000 = 5 cells, below the minimal size of 10.
TEST_F(GeneticEventsTest, RandomEventsNeedAGroupOfTheMinimalSize) {
  declare(donorGenome(), 5000);
  const Strings before = state();
  CerrCapture capture;
  StochasticUtils::seed(1);
  // Every class has probability 1, yet both events find too few cells and record only their
  // refusal lines.
  events().stochasticGeneLoss({1, 1, 1});
  events().stochasticHGT({1, 1, 1});
  EXPECT_EQ(history.events, Strings({"Iter 3:\tSGL: Population was not added",
                                     "Iter 3:\tSHGT: Low size (nothing appended)"}));
  EXPECT_EQ(state(), before);
}

// With one population the donor is the acceptor: its one S gene is a gene it already has.
TEST_F(GeneticEventsTest, ARandomTransferInAOnePopulationSetGivesAPopulationItsOwnGene) {
  declare(genomeOf({gene(GENE_N, 0, 1.0f)}, {gene(GENE_S, 1, 2.0f)}), 1e6);
  const Strings before = state();
  CerrCapture capture;
  StochasticUtils::seed(1);
  // Only the S class is drawn; since the donor and the acceptor are one population, its own S gene
  // 1 is refused as a gene it has.
  events().stochasticHGT({0, 1, 0});
  EXPECT_EQ(capture.text().substr(0, capture.text().find('\n') + 1),
            "Already has such gene: type = 1, num = 1\n");
  EXPECT_EQ(history.events,
            Strings({"Iter 3:\tSHGT: Population was not added (appended as a subpopulation)"}));
  EXPECT_EQ(state(), before);
}

// The same refusal is a problem of a script that asks for it, and an outcome of a random draw.
TEST_F(GeneticEventsTest, AGeneTheAcceptorHasRefusesARandomTransferWithoutAWarning) {
  declare(genomeOf({gene(GENE_N, 0, 1.0f)}, {gene(GENE_S, 1, 2.0f)}), 1e6);
  Strings problems;
  std::ostringstream log;
  // Binds the problem list and the log stream that the events write to while the binding lives.
  const RunLog::Binding binding(problems, log);
  RunRecords records;
  StochasticUtils::seed(1);
  // Passing records makes the random refusal count as an event that was not applied; its message
  // reaches the log but not the problem list.
  GeneticEvents(set, history, kIteration, kScriptLine, &records).stochasticHGT({0, 1, 0});
  const std::string refusal = "Already has such gene: type = 1, num = 1";
  EXPECT_EQ(log.str().substr(0, log.str().find('\n')), refusal);
  EXPECT_EQ(problems, Strings());
  ASSERT_EQ(records.events().size(), 1u);
  EXPECT_FALSE(records.events()[0].applied);
  EXPECT_EQ(records.events()[0].reason, "the acceptor already has every drawn gene");
  EXPECT_EQ(records.eventCounts().at("transfer").randomRefused, 1u);
  // DONOR 1 with SUB_NUM 2 asks for the same S gene 1 from a script, and the identical refusal is
  // now listed as a problem.
  events().hgtInstruction("ACCEPTOR: 1; DONOR: 1; GENE_TYPE: S; SUB_NUM: 2; P_SIZE: 100");
  EXPECT_EQ(problems, Strings({refusal}));
}

// Draws: acceptor, donor, hit of class P, stretch start, one allele position per gene. With two
// populations the donor is draw 2 mod 2 and the acceptor the other one. Three P genes and a
// beta law without dispersion give stretches of 1 + 2 * 0.5 = 2 genes starting at gene 0 or 1.
TEST_F(GeneticEventsTest, ARandomTransferCarriesARandomAlleleOfEachGeneOfTheStretch) {
  Settings::BETA_MEAN_SP = 0.5f;
  Settings::BETA_DISP_SP = 0;
  declare(genomeOf({gene(GENE_N, 0, 1.0f)}, {},
                   {gene(GENE_P, 0, {1, 2, 3}, {1, 1, 1}), gene(GENE_P, 1, {4, 5, 6}, {1, 1, 1}),
                    gene(GENE_P, 2, {7, 8, 9}, {1, 1, 1})}),
          1e6);
  declare(genomeOf({gene(GENE_N, 1, 1.0f)}), 1e6);
  // Donor 0 (draw 1 is even), the stretch starts at gene 1 (draw 3 is odd).
  const std::vector<int> draws = {7, 4, 11, 5, 4, 2};
  const float fromP1[] = {6, 5, 4};  // counted from the greatest
  const float fromP2[] = {9, 8, 7};
  const StochasticUtils::ScriptedDraws scripted(draws);
  CerrCapture capture;
  events().stochasticHGT({0, 0, 1});
  EXPECT_EQ(scripted.taken(), draws.size());
  ASSERT_EQ(set.size(), 3u);
  const PopulationGenome& founded = set.populations[2]->genome;
  // The founded population keeps N gene 1, the acceptor's, so it is built on population 1 and
  // takes its 1000 cells from it.
  EXPECT_EQ(founded.genesN[0].subNum, 1);
  ASSERT_EQ(founded.genesP.size(), 2u);
  EXPECT_EQ(founded.genesP[0].subNum, 1);
  // The fifth draw is 4, and 4 % 3 = 1 picks 5 from P gene 1; the sixth draw is 2, and 2 % 3 = 2
  // picks 7 from P gene 2.
  EXPECT_EQ(founded.genesP[0].alleleValues, std::vector<float>({fromP1[draws[4] % 3]}));
  EXPECT_EQ(founded.genesP[1].subNum, 2);
  EXPECT_EQ(founded.genesP[1].alleleValues, std::vector<float>({fromP2[draws[5] % 3]}));
  EXPECT_EQ(set.populations[2]->size, 1000);
  EXPECT_EQ(set.populations[1]->size, 1e6 - 1000);
  EXPECT_EQ(history.events,
            Strings({"Iter 3:\tSHGT: Population with transfered genes (NS utilization - 0 genes, "
                     "SS utilization - 0 genes, SS synthesis - 2 genes) was added."}));
}

// Draws: population, hit of class N, stretch start. Two N genes and a beta law without
// dispersion and mean 0 give stretches of one gene.
TEST_F(GeneticEventsTest, ARandomGeneLossCanTakeTheLastGene) {
  Settings::BETA_MEAN_NS = 0;
  Settings::BETA_DISP_NS = 0;
  // Two N genes, subNum 0 and 1, with the probabilities {1, 0, 0}, so only the N class can lose a
  // gene.
  declare(genomeOf({gene(GENE_N, 0, 1.0f), gene(GENE_N, 1, 1.0f)}, {gene(GENE_S, 0, 1.0f)}), 1e6);
  // The stretch of one gene starts at gene 1 (draw 2 is odd).
  const StochasticUtils::ScriptedDraws scripted({0, 3, 1});
  CerrCapture capture;
  events().stochasticGeneLoss({1, 0, 0});
  EXPECT_EQ(scripted.taken(), 3u);
  EXPECT_EQ(capture.text().substr(0, capture.text().find('\n') + 1),
            "Deleting gene: type = 0, num = 2\n");
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set.populations[1]->genome.genesN.size(), 1u);
  EXPECT_EQ(set.populations[1]->genome.genesN[0].subNum, 0);
  EXPECT_EQ(set.populations[1]->size, 1000);
  EXPECT_EQ(history.events,
            Strings({"Iter 3:\tSGL: Population with deleted genes (NS utilization - 1 genes, "
                     "SS utilization - 0 genes, SS synthesis - 0 genes) was added."}));
}

TEST_F(GeneticEventsTest, ARandomGeneLossKeepsCellsThatWouldLoseEveryGrowthGene) {
  declare(kAcceptorGenome, 1e6);
  const Strings before = state();
  CerrCapture capture;
  StochasticUtils::seed(1);
  // The only gene class holding genes has a single N gene, which cannot be lost, so nothing is
  // added and no population changes.
  events().stochasticGeneLoss({1, 1, 1});
  EXPECT_EQ(history.events, Strings({"Iter 3:\tSGL: Population was not added"}));
  EXPECT_EQ(state(), before);
}

// How many draws `event` takes from the generator.
int drawsTaken(const std::function<void()>& event) {
  // Seeds the shared generator with 99, runs the event, then steps a second generator from the
  // same seed until its state matches. The result is -1 if no match appears within 100 draws.
  StochasticUtils::seed(99);
  event();
  const RandomGenerator::State after = StochasticUtils::generator().state();
  RandomGenerator counter;
  counter.seed(99);
  for (int taken = 0; taken < 100; ++taken) {
    if (counter.state() == after) return taken;
    counter.next();
  }
  return -1;
}

// Classes with probability 0 take no draw; an empty set, an empty class and a donor's only N
// gene give nothing to transfer.
TEST_F(GeneticEventsTest, RandomEventsWithNothingToMoveTakeTheirDrawsAndChangeNothing) {
  // With an empty set, neither event takes a draw.
  EXPECT_EQ(drawsTaken([&] { events().stochasticHGT({1, 1, 1}); }), 0);
  EXPECT_EQ(drawsTaken([&] { events().stochasticGeneLoss({1, 1, 1}); }), 0);
  declare(kAcceptorGenome, 1e6);
  declare(genomeOf({gene(GENE_N, 1, 1.0f)}), 1e6);
  const Strings before = state();
  // Two populations, each with one N gene, make these two calls take four draws apiece, while
  // nothing changes and no event is recorded.
  EXPECT_EQ(drawsTaken([&] { events().stochasticHGT({1, 0, 1}); }), 4);
  EXPECT_EQ(drawsTaken([&] { events().stochasticHGT({0.5f, 0.5f, 0}); }), 4);
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(history.events.empty());
}

// A command from a script reaches the run's events; a population number beyond the set ends
// the run there.
TEST(GeneticEventScripts, RecordTheirEventsAndStopAtAPopulationBeyondTheSet) {
  TempWorkDir dir;
  std::unique_ptr<MiraProcessorTextOut> processor;
  {
    CerrCapture constructionMessage;
    // The processor writes events.txt and log.txt into the temporary working directory, and its
    // construction output is captured.
    processor = std::make_unique<MiraProcessorTextOut>(nullptr, nullptr, nullptr);
  }
  const Strings lines = {"DECLARE",
                         "NONSPECIFIC = 2",
                         "SPECIFIC = 1",
                         "SUBSTRATES_NS = 10, 10",
                         "SUBSTRATES_SS = 0",
                         "VOLUME = 1",
                         "FLOW = 0.1",
                         "COMSUB = 10, 10",
                         "RANDOM_SEED = 5",
                         "POPULATION = 1",
                         "SIZE = 1e6",
                         "K_DEATH = 1e-13",
                         "INCREASER = LIEBIG",
                         "GENE_N = 1; allele_values: 1; allele_concentrations: 1",
                         "END POP",
                         "POPULATION = 2",
                         "SIZE = 1e6",
                         "K_DEATH = 1e-13",
                         "INCREASER = LIEBIG",
                         "GENE_N = 2; allele_values: 3; allele_concentrations: 1",
                         "END POP",
                         "END DECLARE",
                         "HGT = acceptor: 1; donor: 2; gene_type: N; sub_num: 2; p_size: 1000",
                         "MUTATION = pop: 5; gene_type: N; sub_num: 0; from: 1; to: 2; count: 0.1"};
  EXPECT_THROW(processor->processScript(lines), std::out_of_range);
  EXPECT_EQ(dir.read("events.txt"),
            "Iter 0:\tHGT: Population with transfered genes (NS utilization - 1 genes, "
            "SS utilization - 0 genes, SS synthesis - 0 genes) was added.\n");
  EXPECT_NE(dir.read("log.txt").find("Error! The run stopped at script line 24 (iteration 0): "),
            std::string::npos);
  // The population founded by the transfer remains after the exception, so the set holds three
  // populations.
  EXPECT_EQ(processor->getPopulationSet().size(), 3u);
}

}  // namespace
