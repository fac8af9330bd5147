/*
 * Runs the large stochastic community through MiraProcessorTextOut under different output options
 * and compares each result with the run that uses the default options. The options cover recording
 * every n-th iteration, leaving out spectra, bounding memory, stopping once no cell population is
 * left, and flushing during a run. runWith runs a script in a fresh working directory and returns
 * the fixed files, the spectra files, the history's size series and the final iteration.
 */
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/MiraProcessorTextOut.h"
#include "control/Settings.h"
#include "support/CerrCapture.h"
#include "support/ScriptRun.h"
#include "support/TempWorkDir.h"

namespace {

using Options = MiraProcessorTextOut::OutputOptions;

// The large community's declarations followed by `commands`; with its stochastic settings,
// mutations and transfers add populations during the run.
Lines community(const Lines& commands) {
  // Lines shorter than three characters are dropped, and reading stops at END DECLARE, so the
  // script's own commands are replaced by `commands`.
  std::ifstream in(LARGE_COMMUNITY_STOCHASTIC_SCRIPT);
  Lines lines;
  for (std::string line; std::getline(in, line);) {
    if (line.size() >= 3) lines.push_back(line);
    if (line == "END DECLARE") break;
  }
  lines.insert(lines.end(), commands.begin(), commands.end());
  return lines;
}

// The iteration counts add up to 10 + 12 + 8 = 30, which is kLastIteration.
const Lines kCommands = {"ITERATE = 10", "S_ITERATE = 12", "SET_FLOW = 0.2", "ITERATE = 8"};
constexpr long kLastIteration = 30;

Lines linesOf(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Outcome {
  std::vector<std::string> files;  // contents, by kFiles
  std::size_t spectraFiles;
  std::vector<std::vector<double>> series;
  long iterations;
};

// The order fixes the indexes the tests use: files[0] is popSize.txt and files[1] is log.txt, and
// spectra files follow from index 6 onwards.
const char* const kFiles[] = {"popSize.txt", "log.txt", "popCodes.txt", "events.txt",
                              "dump.substr.txt", "dump.txt"};

Outcome runWith(const Options& options, const Lines& script) {
  TempWorkDir dir;
  // DUMP_SUBSTR is a Settings global, so it is cleared before and after each run to keep one run
  // from inheriting another's setting.
  Settings::DUMP_SUBSTR.clear();
  std::unique_ptr<MiraProcessorTextOut> processor;
  {
    CerrCapture constructionMessage;
    processor = std::make_unique<MiraProcessorTextOut>(nullptr, nullptr, nullptr);
  }
  processor->setOutputOptions(options);
  processor->processScript(script);
  Outcome outcome{{}, processor->spectraFileCount(), processor->getHistory().popSizeSeries,
                  processor->getIteration()};
  for (const char* file : kFiles) outcome.files.push_back(dir.read(file));
  // Spectra files are numbered from 0, and collection stops at the first missing number.
  for (std::size_t k = 0; dir.exists("spectra.pop" + std::to_string(k) + ".txt"); ++k) {
    outcome.files.push_back(dir.read("spectra.pop" + std::to_string(k) + ".txt"));
  }
  Settings::DUMP_SUBSTR.clear();
  return outcome;
}

bool kept(long iteration, long every) {
  // With every = 4, iterations 0, 4, …, 28 are kept, plus 30 because it is the last one.
  return iteration % every == 0 || iteration == kLastIteration;
}

// The lines of a full record that a record of every `every`-th iteration keeps.
std::string thinned(const std::string& text, const std::string& file, long every) {
  std::string kept_;
  long line = 0;
  for (const std::string& l : linesOf(text)) {
    // Lines with no iteration (the log, events, codes, dump and spectra headers) stay at -1 and
    // are always kept.
    long iteration = -1;
    if (file == "popSize.txt") iteration = line;         // the first line is the start state
    if (file == "dump.substr.txt") iteration = line + 1;  // one line per iteration
    if (file.rfind("spectra", 0) == 0 && l.rfind("Iter ", 0) == 0) {
      // The number follows the five-character "Iter " prefix.
      iteration = std::stol(l.substr(5));
    }
    ++line;
    if (iteration < 0 || kept(iteration, every)) kept_ += l + "\n";
  }
  return kept_;
}

TEST(OutputOptions, EveryNthIterationAndTheLastAreRecordedAndTheHistoryStaysWhole) {
  const Lines script = community(kCommands);
  const Outcome full = runWith(Options(), script);
  ASSERT_EQ(full.iterations, kLastIteration);
  // The run adds populations, so it produces more than nine spectra files.
  ASSERT_GT(full.spectraFiles, 9u);  // populations were added during the run
  Options everyFourth;
  everyFourth.every = 4;
  const Outcome thin = runWith(everyFourth, script);
  ASSERT_EQ(thin.files.size(), full.files.size());
  for (std::size_t f = 0; f < full.files.size(); ++f) {
    const std::string name =
        f < 6 ? kFiles[f] : "spectra.pop" + std::to_string(f - 6) + ".txt";
    EXPECT_EQ(thin.files[f], thinned(full.files[f], name, 4)) << name;
  }
  // Thinning affects only the files; the in-memory history keeps every iteration.
  EXPECT_EQ(thin.series, full.series);
}

TEST(OutputOptions, WithoutSpectraTheOtherFilesStayTheSame) {
  const Lines script = community(kCommands);
  const Outcome full = runWith(Options(), script);
  Options noSpectra;
  noSpectra.spectra = false;
  const Outcome without = runWith(noSpectra, script);
  EXPECT_EQ(without.spectraFiles, 0u);
  ASSERT_EQ(without.files.size(), 6u);
  for (std::size_t f = 0; f < 6; ++f) EXPECT_EQ(without.files[f], full.files[f]) << kFiles[f];
}

TEST(OutputOptions, BoundedMemoryWritesTheSameFilesAndKeepsOnlyTheLatestRecording) {
  const Lines script = community(kCommands);
  const Outcome full = runWith(Options(), script);
  Options bounded;
  bounded.boundedMemory = true;
  const Outcome lean = runWith(bounded, script);
  EXPECT_EQ(lean.files, full.files);
  ASSERT_EQ(lean.series.size(), full.series.size());
  for (std::size_t k = 0; k < full.series.size(); ++k) {
    // With bounded memory each series holds only the latest size, while the files stay identical.
    EXPECT_EQ(lean.series[k], std::vector<double>{full.series[k].back()});
  }
}

TEST(OutputOptions, AnExtinctCommunityEndsTheRunWithALineInTheLog) {
  // Every cell dies within a few iterations; the phage stays.
  Lines script = community({"ITERATE = 5", "SET_FLOW = 0.95", "ITERATE = 400", "ITERATE = 50"});
  for (std::string& line : script) {
    // Every population gets a high death rate, so the cells die out at the raised flow.
    if (line.rfind("K_DEATH", 0) == 0) line = "K_DEATH = 1e-6";
  }
  Options stop;
  stop.stopWhenExtinct = true;
  const Outcome stopped = runWith(stop, script);
  const Outcome whole = runWith(Options(), script);
  // 5 + 400 + 50 = 455 iterations without the stop.
  EXPECT_EQ(whole.iterations, 455);
  ASSERT_LT(stopped.iterations, 400);
  const std::string expectedLine = "Iter " + std::to_string(stopped.iterations) +
                                   ":\tNo cell population is at or above the minimal size (10 "
                                   "cells): the run stops here (stop when extinct)\n";
  EXPECT_NE(stopped.files[1].find(expectedLine), std::string::npos);
  // popSize.txt holds the start line plus one line per iteration run.
  EXPECT_EQ(linesOf(stopped.files[0]).size(), static_cast<std::size_t>(stopped.iterations) + 1);
  // Up to the stop, the record is that of the whole run.
  EXPECT_EQ(stopped.files[0], thinned(whole.files[0].substr(0, stopped.files[0].size()),
                                      "popSize.txt", 1));
}

// The files that grow wait in memory between flushes; flush() (what a checkpoint calls) brings
// every one of them up to the latest iteration, in whole lines.
TEST(OutputOptions, AFlushBringsTheGrowingFilesUpToTheLatestIteration) {
  // Repeated with and without bounded memory, since the two keep substrate lines in different
  // places.
  for (bool bounded : {false, true}) {
    SCOPED_TRACE(bounded);
    TempWorkDir dir;
    Settings::DUMP_SUBSTR.clear();
    std::unique_ptr<MiraProcessorTextOut> processor;
    {
      CerrCapture constructionMessage;
      processor = std::make_unique<MiraProcessorTextOut>(nullptr, nullptr, nullptr);
    }
    Options options;
    options.boundedMemory = bounded;
    processor->setOutputOptions(options);
    std::vector<std::string> seen;
    // After iteration 7 of 10, the listener flushes and reads three growing files before the run
    // goes on.
    processor->setProgressListener([&](long done, long) {
      if (done != 7) return;
      processor->flush();
      for (const char* file : {"popSize.txt", "dump.substr.txt", "spectra.pop0.txt"}) {
        seen.push_back(dir.read(file));
      }
    });
    processor->processScript(community({"ITERATE = 10"}));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(linesOf(seen[0]).size(), 8u);  // the start and 7 iterations
    // The flushed text is a prefix of the final file, so later writes only append to it.
    EXPECT_EQ(seen[0], dir.read("popSize.txt").substr(0, seen[0].size()));
    // Substrate lines gather in memory, not in the file, when the memory is not bounded.
    EXPECT_EQ(linesOf(seen[1]).size(), bounded ? 7u : 0u);
    EXPECT_EQ(seen[2].back(), '\n');
    // The last "Iter " record in the spectra file is iteration 7, so spectra also reached the
    // latest iteration.
    EXPECT_EQ(seen[2].substr(seen[2].rfind("Iter "), 7), "Iter 7\t");
    Settings::DUMP_SUBSTR.clear();
  }
}

}  // namespace
