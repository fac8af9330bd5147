/*
 * Tests the records a run keeps about its populations and about its scripted and random events,
 * both as the RunRecords object held by the processor and as the CSV files written to the run's
 * folder. Each script is built as Lines from a fixed declaration block (community or fates)
 * followed by commands. Scripts are run either through the Run fixture or through an OpenProcessor
 * that has been given an invasion window and the iterations whose sizes it keeps. Small helpers
 * split file text into lines and rows into comma-separated fields for comparison. The last tests
 * check that a run handed a folder, and optionally a message stream, writes there rather than into
 * the working directory or std::cerr.
 */
#include "control/RunRecords.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "populations/PolymorphPopulation.h"
#include "support/ScriptRun.h"

namespace {

// Two cell populations (P1: N1+P1, P2: N1+S1) and a phage; the commands follow.
Lines community(const Lines& commands, const Lines& parameters = {}) {
  Lines lines = {"DECLARE", "NONSPECIFIC = 1", "SPECIFIC = 1", "VOLUME = 1", "FLOW = 0.1",
                 "SUBSTRATES_NS = 10", "SUBSTRATES_SS = 0", "RANDOM_SEED = 7"};
  // Extra parameters go after the vessel settings and before the first POPULATION, so they are
  // still read as declarations.
  lines.insert(lines.end(), parameters.begin(), parameters.end());
  // Population 1 has two N alleles at half each; population 2 has one N and one S gene, so a
  // transfer of P from 1 to 2 yields the N1+S1+P1 population checked later.
  const Lines populations = {
      "POPULATION = 1", "SIZE = 1e9", "INCREASER = LIEBIG",
      "GENE_N = 1; allele_values: 1, 2; allele_concentrations: 0.5, 0.5",
      "GENE_P = 1; allele_values: 1; allele_concentrations: 1", "END POP",
      "POPULATION = 2", "SIZE = 1e9", "INCREASER = LIEBIG",
      "GENE_N = 1; allele_values: 1; allele_concentrations: 1",
      "GENE_S = 1; allele_values: 1; allele_concentrations: 1", "END POP", "END DECLARE"};
  lines.insert(lines.end(), populations.begin(), populations.end());
  // Commands follow END DECLARE, so they run as script commands and not as declarations.
  lines.insert(lines.end(), commands.begin(), commands.end());
  return lines;
}

// getline drops the final newline without adding an empty line, so a header plus one row gives
// size 2; empty text gives an empty vector.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The fields of a row without quoted fields.
std::vector<std::string> fieldsOf(const std::string& row) {
  // Starts with one empty field, so an empty row gives one empty field and "a,,b," gives {"a", "",
  // "b", ""}; a quoted comma would still split the field.
  std::vector<std::string> fields(1);
  for (char c : row) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// An empty subclass gives the Run fixture's helpers a suite name of its own.
class RunRecordsTest : public Run {};

// P1 lives on the sugar from the start. P2 (declared empty) is brought in at iteration 5 and
// grows; P3 (declared empty, unable to grow) is brought in at 5 and washes out (below 10 cells
// at 49); P4 washes out (11), is brought back at 20 and washes out again (64).
Lines fates() {
  // The three ITERATE commands run 5, 15 and 60 iterations, so the additions fall at iterations 5
  // and 20 and the run ends at 80.
  const Lines lines = {
      "DECLARE", "NONSPECIFIC = 1", "SPECIFIC = 0", "VOLUME = 1", "FLOW = 0.1",
      "SUBSTRATES_NS = 0.01", "SUBSTRATES_SS = 0", "COMSUB = 0.02", "RANDOM_SEED = 7",
      "POPULATION = 1", "SIZE = 1e6", "INCREASER = LIEBIG",
      "GENE_N = 1; allele_values: 2; allele_concentrations: 1", "END POP",
      "POPULATION = 2", "SIZE = 0", "INCREASER = LIEBIG",
      "GENE_N = 1; allele_values: 2; allele_concentrations: 1",
      "GENE_I = 1; allele_values: 1; allele_concentrations: 1", "END POP",
      // The default strategy grows nothing without an S gene: the flow washes these out.
      "POPULATION = 3", "SIZE = 0", "GENE_N = 1; allele_values: 2; allele_concentrations: 1",
      "GENE_I = 2; allele_values: 1; allele_concentrations: 1", "END POP",
      "POPULATION = 4", "SIZE = 30", "GENE_N = 1; allele_values: 2; allele_concentrations: 1",
      "GENE_I = 3; allele_values: 1; allele_concentrations: 1", "END POP", "END DECLARE",
      "ITERATE = 5", "ADD_CELLS = pop: 2; size: 1000", "ADD_CELLS = pop: 3; size: 1000",
      "ITERATE = 15", "ADD_CELLS = pop: 4; size: 1000", "ITERATE = 60"};
  return lines;
}

class PopulationFatesTest : public Run {
 protected:
  // window is the number of iterations over which each cell addition's growth rate is measured;
  // sizesAt lists the iterations whose population sizes the records keep.
  void runFates(long window, std::vector<long> sizesAt = {}) {
    {
      // The capture lives only for the construction, so messages written later by the script are
      // not swallowed.
      CerrCapture constructionMessage;
      processor = std::make_unique<OpenProcessor>(nullptr, nullptr, nullptr);
    }
    processor->setInvasionWindow(window);
    processor->setSizesAtIterations(std::move(sizesAt));
    processor->processScript(fates());
  }
  // The growth_rate field of the cell additions in events.csv, in their order.
  std::vector<std::string> growthRates() const {
    std::vector<std::string> rates;
    // Cell additions are the rows holding ",cell_addition,"; the rate is the text after the last
    // comma, which is empty when no rate was recorded.
    for (const std::string& row : linesOf(dir.read("events.csv"))) {
      if (row.find(",cell_addition,") != std::string::npos) {
        rates.push_back(row.substr(row.rfind(',') + 1));
      }
    }
    return rates;
  }
};

TEST_F(PopulationFatesTest, PopulationsKnowWhenTheyLastDiedOutAndCameBack) {
  runFates(RunRecords::kDefaultInvasionWindow);
  const std::vector<std::string> rows = linesOf(dir.read("populations.csv"));
  // A header plus the four declared populations: this script derives no new population.
  ASSERT_EQ(rows.size(), 5u);
  // extinct, alive, revived of P1 to P4.
  const std::vector<std::vector<std::string>> fates = {
      {"", "true", ""}, {"", "true", "5"}, {"49", "false", "5"}, {"64", "false", "20"}};
  for (std::size_t k = 0; k < fates.size(); ++k) {
    SCOPED_TRACE(rows[k + 1]);
    const std::vector<std::string> fields = fieldsOf(rows[k + 1]);
    // Per the header, fields 6, 8 and 9 are extinct, alive and revived; an empty extinct field
    // means the population never died out.
    ASSERT_EQ(fields.size(), 10u);
    EXPECT_EQ(fields[0], std::to_string(k + 1));
    EXPECT_EQ((std::vector<std::string>{fields[6], fields[8], fields[9]}), fates[k]);
  }
}

TEST_F(PopulationFatesTest, ACellAdditionRecordsTheGrowthRateOverTheWindow) {
  runFates(10);
  const std::vector<std::string> rates = growthRates();
  // The additions come in script order: P2 and P3 at iteration 5, P4 at iteration 20.
  ASSERT_EQ(rates.size(), 3u);
  // P2 grows from 1000 cells at iteration 5 to 1667.16 at 15; P3 and P4 lose a tenth each time.
  EXPECT_NEAR(std::stod(rates[0]), std::log(1667.16 / 1000) / 10, 1e-5);
  EXPECT_NEAR(std::stod(rates[1]), std::log(0.9), 1e-6);
  EXPECT_NEAR(std::stod(rates[2]), std::log(0.9), 1e-6);
  // Index 1 is P3's addition in memory; growthRate is dereferenced, so the test expects it to be
  // set.
  const RunRecords::Event& p3 = processor->getRecords().events().at(1);
  EXPECT_NEAR(*p3.growthRate, std::log(0.9), 1e-6);
}

// P3 is at 0 cells from iteration 49 on; the run ends at iteration 80, before P4's window.
TEST_F(PopulationFatesTest, AWindowThatEmptiesThePopulationOrOutlastsTheRunSaysSo) {
  // With window 61, P3's window runs from 5 to 66, when it already has 0 cells, so its rate is
  // ln(0) = -inf. P4's window would end at 81, after the run's last iteration at 80, so its field
  // stays empty.
  runFates(61);
  const std::vector<std::string> rates = growthRates();
  ASSERT_EQ(rates.size(), 3u);
  EXPECT_GT(std::stod(rates[0]), 0);
  EXPECT_EQ(rates[1], "-inf");
  EXPECT_EQ(rates[2], "");
  // P2's and P3's windows have closed, and one window is still held when the run ends.
  EXPECT_EQ(processor->getRecords().growthWindows().size(), 1u);
}

// Sizes at the end of the asked iterations: 0 is the state after the declarations, 5 comes
// before the additions of iteration 5; 1000 is never reached.
TEST_F(PopulationFatesTest, TheSizesAtAskedIterationsAreKeptExactly) {
  // The asked iterations are unsorted and repeat 5. They are kept sorted without duplicates (0, 5,
  // 30, 1000), and only the three reached iterations get sizes.
  runFates(10, {30, 5, 0, 1000, 5});
  const std::vector<RunRecords::Sizes>& kept = processor->getRecords().sizesAt();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].iteration, 0);
  // Iteration 0 holds the declared sizes, including the 30 cells of P4.
  EXPECT_EQ(kept[0].sizes, (std::vector<double>{1e6, 0, 0, 30}));
  EXPECT_EQ(kept[1].iteration, 5);
  // P2 is still 0 at iteration 5, so that size is taken before the 1000 cells are added.
  EXPECT_EQ(kept[1].sizes[1], 0);
  EXPECT_EQ(kept[2].iteration, 30);
  EXPECT_EQ(kept[2].sizes, processor->getHistory().popSizesLog.at(30));
  EXPECT_EQ(processor->getRecords().sizesAtIterations(), (std::vector<long>{0, 5, 30, 1000}));
}

// One scripted event per case: what the records say about it and what events.txt holds.
TEST_F(RunRecordsTest, EveryScriptedEventIsRecordedWithItsOutcome) {
  // command is the only command after the declarations; row is the expected event line of
  // events.csv; inEventsTxt says whether events.txt gets any text.
  struct Case {
    const char* command;
    const char* row;  // the event's row of events.csv
    bool inEventsTxt;
  };
  // Every row is at iteration 0, because no ITERATE precedes the command. sub_num 0 shows as N1
  // and sub_num 7 as N8, so the row counts genes from 1. The transfer's 1e-06 is 1000 / 1e9 of the
  // acceptor. The addition's 0.75 is 3e9 / (1e9 + 3e9). A refused event has "no" and its reason,
  // quoted when the reason holds a comma. The transfer, the gene loss and the phage addition each
  // create population 3, because every case starts from the same two populations.
  const Case cases[] = {
      {"MUTATION = pop:1; gene_type:N; sub_num:0; from:1; to:3; count:0.25",
       "0,mutation,script,1,N1,1,3,0.25,,yes,,", true},
      {"MUTATION = pop:1; gene_type:N; sub_num:7; from:1; to:3; count:0.25",
       "0,mutation,script,1,N8,1,3,0.25,,no,\"No such gene: type = 0, num = 7\",", false},
      {"MUTATION = pop:1; gene_type:N; sub_num:0; from:1; to:3; count:2",
       "0,mutation,script,1,,,,,,no,COUNT 2 must lie between 0 and 1,", false},
      {"HGT = acceptor:2; donor:1; gene_type:P; sub_num:1; p_size:1000",
       "0,transfer,script,2,P1,1,,1e-06,3,yes,,", true},
      {"GENE_LOSS = pop:1; gene_type:P; sub_num:1; count:0.5",
       "0,gene_loss,script,1,P1,,,0.5,3,yes,,", true},
      {"ADD_PHAGE = p_size:1e6; type:2", "0,phage_addition,script,3,V3,,,,3,yes,,", true},
      {"ADD_CELLS = pop:1; size:3e9", "0,cell_addition,script,1,,,,0.75,,yes,,", true},
      {"ADD_CELLS = pop:5; size:10",
       "0,cell_addition,script,5,,,,,,no,there is no population 5 (the community has 2 "
       "populations),",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Each case is a run of its own, so events.csv must hold the header and exactly one row.
    run(community({c.command}));
    const std::vector<std::string> rows = linesOf(dir.read("events.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], c.row);
    // events.txt stays empty exactly for the refused events.
    EXPECT_EQ(dir.read("events.txt").empty(), !c.inEventsTxt);
  }
}

TEST_F(RunRecordsTest, ARefusedMutationStaysInTheLogOnly) {
  // Population 1 has no N gene with sub_num 7, so the mutation is refused.
  run(community({"MUTATION = pop:1; gene_type:N; sub_num:7; from:1; to:3; count:0.25"}));
  EXPECT_NE(log().find("No such gene: type = 0, num = 7"), std::string::npos);
  // The refusal reaches the log, but no "Mutation:" line and no history event are written; the
  // report still counts the mutation as fired and refused by the script.
  EXPECT_EQ(log().find("Mutation:"), std::string::npos);
  EXPECT_TRUE(processor->getHistory().events.empty());
  const EventCount count = processor->getReport().eventCounts.at("mutation");
  EXPECT_EQ(count.scriptFired, 1u);
  EXPECT_EQ(count.scriptRefused, 1u);
}

TEST_F(RunRecordsTest, PopulationsKnowTheirGenesOriginAndParents) {
  // The transfer makes population 3 from parents 1 and 2. The loss makes population 4 from 1. The
  // phage added after three iterations becomes population 5, created at iteration 3.
  run(community({"HGT = acceptor:2; donor:1; gene_type:P; sub_num:1; p_size:1000",
                 "GENE_LOSS = pop:1; gene_type:P; sub_num:1; count:0.5", "ITERATE = 3",
                 "ADD_PHAGE = p_size:1e6; type:2"}));
  const std::vector<std::string> rows = linesOf(dir.read("populations.csv"));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0],
            "population,kind,genes,origin,parents,created,extinct,final_size,alive,revived");
  // rfind(prefix, 0) == 0 tests that the row starts with the prefix; the remaining fields vary
  // with the draws.
  EXPECT_EQ(rows[1].rfind("1,cell,N1+P1,declared,,0,,", 0), 0u) << rows[1];
  EXPECT_EQ(rows[3].rfind("3,cell,N1+S1+P1,transfer,1+2,0", 0), 0u) << rows[3];
  EXPECT_EQ(rows[4].rfind("4,cell,N1,gene loss,1,0,,", 0), 0u) << rows[4];
  EXPECT_EQ(rows[5].rfind("5,phage,V3,phage addition,,3,,", 0), 0u) << rows[5];
  // The last record's finalSize must equal the live size of the last population in the set.
  const RunRecords::Population& last = processor->getRecords().populations().back();
  EXPECT_EQ(last.finalSize, processor->getPopulationSet().populations.back()->getPopulationSize());
}

// Every random event the draws fire is recorded once; the counts are those of the records and
// the applied mutations are the mutation lines of the history.
TEST_F(RunRecordsTest, StochasticCountsMatchTheRecordedEvents) {
  // 300 stochastic iterations at these probabilities make every kind fire at least once, as
  // checked below.
  run(community({"S_ITERATE = 300"},
                {"MUT_PROBABILITY = 0.1", "HGT_PROBABILITY = 0.05", "HGT_NS_PROBABILITY = 1",
                 "HGT_SS_PROBABILITY = 1", "HGT_SP_PROBABILITY = 1",
                 "GENE_LOSS_PROBABILITY = 0.05", "GENE_LOSS_SS_PROBABILITY = 1",
                 "GENE_LOSS_SP_PROBABILITY = 1"}));
  const RunRecords& records = processor->getRecords();
  std::map<std::string, EventCount> counted;
  std::size_t appliedMutations = 0;
  // Tallies the records by kind, as the report counts them; with no scripted event, every trigger
  // must be random.
  for (const RunRecords::Event& event : records.events()) {
    EXPECT_EQ(event.trigger, "random");
    EventCount& count = counted[event.kind];
    ++count.randomFired;
    if (!event.applied) ++count.randomRefused;
    if (event.kind == "mutation" && event.applied) ++appliedMutations;
  }
  const auto& report = processor->getReport().eventCounts;
  for (const char* kind : {"mutation", "transfer", "gene_loss"}) {
    SCOPED_TRACE(kind);
    EXPECT_GT(counted[kind].randomFired, 0u);
    EXPECT_EQ(report.at(kind).randomFired, counted[kind].randomFired);
    EXPECT_EQ(report.at(kind).randomRefused, counted[kind].randomRefused);
  }
  std::size_t mutationLines = 0;
  for (const std::string& text : processor->getHistory().events) {
    // A history line of an applied mutation holds a tab followed by "Mutation:".
    if (text.find("\tMutation:") != std::string::npos) ++mutationLines;
  }
  EXPECT_EQ(mutationLines, appliedMutations);
  // events.csv holds the header plus one row per recorded event.
  EXPECT_EQ(linesOf(dir.read("events.csv")).size(), records.events().size() + 1);
}

TEST(RunRecordsCsv, FieldsWithSeparatorsOrQuotesAreQuoted) {
  // A RunRecords used on its own, with one refused event and no run.
  RunRecords records;
  RunRecords::Event event;
  event.kind = "mutation";
  event.trigger = "script";
  event.applied = false;
  event.reason = "say \"no\", twice";
  records.addEvent(event);
  std::ostringstream out;
  records.writeEvents(out);
  // The reason holds a comma and quotes, so it is written in quotes with each inner quote doubled;
  // the unset fields stay empty and the iteration is 0.
  EXPECT_EQ(linesOf(out.str()).at(1), "0,mutation,script,,,,,,,no,\"say \"\"no\"\", twice\",");
}

// A run handed a folder and a message stream leaves the working directory and std::cerr alone.
TEST_F(RunRecordsTest, ARunWritesIntoTheFolderHandedAndItsMessagesToItsStream) {
  const std::filesystem::path here = std::filesystem::current_path();
  const std::filesystem::path folder = here / "run";
  std::filesystem::create_directory(folder);
  std::ostringstream messages;
  // The cout buffer is saved here, and the cerr buffer right after the capture takes it, so both
  // can be checked as unchanged after the run.
  std::streambuf* coutBuffer = std::cout.rdbuf();
  CerrCapture processStderr;
  OpenProcessor run(nullptr, nullptr, nullptr, folder);
  const std::streambuf* captured = std::cerr.rdbuf();
  // With a message stream set, the seed line and the refusal go to it rather than to stderr.
  run.setMessageStream(&messages);
  run.processScript(community({"MUTATION = pop:1; gene_type:N; sub_num:7; from:1; to:3; count:0.5",
                               "ITERATE = 2"}));
  EXPECT_EQ(std::filesystem::current_path(), here);
  EXPECT_EQ(std::cerr.rdbuf(), captured);
  EXPECT_EQ(std::cout.rdbuf(), coutBuffer);
  EXPECT_EQ(processStderr.text().find("Random seed"), std::string::npos);
  EXPECT_NE(messages.str().find("Random seed: 7"), std::string::npos);
  EXPECT_NE(messages.str().find("No such gene"), std::string::npos);
  // Each result file must be in the folder and not in the working directory; log.txt is not
  // written because messages go to the stream.
  for (const char* name : {"popSize.txt", "popCodes.txt", "events.txt", "dump.txt",
                           "populations.csv", "events.csv", "spectra.pop0.txt"}) {
    EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    EXPECT_FALSE(dir.exists(name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "log.txt"));
  // After ITERATE = 2 the file has three lines: the state after the declarations plus one line per
  // iteration.
  EXPECT_EQ(linesOf(dir.read("run/popSize.txt")).size(), 3u);
}

TEST_F(RunRecordsTest, ARunHandedOnlyAFolderWritesItsLogThere) {
  const std::filesystem::path here = std::filesystem::current_path();
  const std::filesystem::path folder = here / "run";
  std::filesystem::create_directory(folder);
  CerrCapture processStderr;
  OpenProcessor run(nullptr, nullptr, nullptr, folder);
  // ITERATEX is an unknown command and yields the one warning; with no message stream, the
  // messages go to log.txt in the folder.
  run.processScript(community({"ITERATEX = 1", "ITERATE = 1"}));
  EXPECT_NE(dir.read("run/log.txt").find("Random seed: 7"), std::string::npos);
  EXPECT_EQ(processStderr.text().find("Random seed"), std::string::npos);
  EXPECT_FALSE(dir.exists("log.txt"));
  EXPECT_EQ(run.getReport().warnings, 1u);
}

}  // namespace
