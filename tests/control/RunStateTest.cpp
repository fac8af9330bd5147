// A run stopped at any point and continued from its checkpoint is the run that never stopped:
// the whole state of the processor at the same iteration, read through its public view (not
// through the checkpoint, so that a field the checkpoint forgets both ways still shows), and
// every result file at the end.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/CheckpointFile.h"
#include "control/MiraProcessorTextOut.h"
#include "control/SettingsSnapshot.h"
#include "control/StateArchive.h"
#include "populations/PolymorphPopulation.h"
#include "populations/PolymorphPopulationProcessor.h"
#include "strategies/trophic/IncreasersCollection.h"
#include "support/CerrCapture.h"
#include "support/PluginExtension.h"
#include "support/TempWorkDir.h"

namespace fs = std::filesystem;

namespace {

// Two cell populations and a phage, random transfers, losses and mutations, an unknown key
// before and after the stops, a cell addition between two ITERATEs.
const char* const kCommunity = R"(DECLARE
NONSPECIFIC = 2
SPECIFIC = 1
VOLUME = 1
FLOW = 0.1
SUBSTRATES_NS = 10, 5
SUBSTRATES_SS = 1
COMSUB = 10, 5
RANDOM_SEED = 11
MUT_PROBABILITY = 0.3
HGT_PROBABILITY = 0.4
HGT_NS_PROB = 1
HGT_SS_PROB = 1
HGT_SP_PROB = 1
GENE_LOSS_PROBABILITY = 0.2
GL_NS_PROB = 1
GL_SS_PROB = 1
GL_SP_PROB = 1
POPULATION = 1
SIZE = 1e8
INCREASER = INCREASER_NAME
GENE_N = 1; allele_values: 1, 0.5; allele_concentrations: 0.5, 0.5
GENE_P = 1; allele_values: 1; allele_concentrations: 1
END POP
POPULATION = 2
SIZE = 1e8
GENE_N = 2; allele_values: 0.8; allele_concentrations: 1
GENE_S = 1; allele_values: 1, 2; allele_concentrations: 0.3, 0.7
END POP
PHAGE = 3
SIZE = 1e7
GENE_V = 1; allele_values: 1; allele_concentrations: 1
END PHAGE
END DECLARE
FLOWW = 0.2
S_ITERATE = 10
ITERATE = 5
ADD_CELLS = pop: 1; size: 1e7
FLOWW = 0.3
ITERATE = 5
)";

std::string community(const std::string& increaser) {
  std::string script = kCommunity;
  script.replace(script.find("INCREASER_NAME"), 14, increaser);
  return script;
}

// Runs script.txt in `folder` up to its stop after iteration `stopAfter`; whether the run found
// an increaser for its first population.
bool stopRun(const fs::path& folder, long stopAfter) {
  fs::create_directories(folder);
  CerrCapture quiet;
  MiraProcessorTextOut run(nullptr, nullptr, nullptr, folder);
  MiraProcessorTextOut::CheckpointOptions stop;
  stop.stopAfter = stopAfter;
  run.setCheckpointOptions(stop);
  run.processFileScript("script.txt");
  return run.getPopulationSet().populations[0]->processor->increaser != nullptr;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> folderBytes(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = readFile(entry.path());
  }
  return files;
}

// Doubles by their bits, so that no rounding of the text hides a difference.
void put(std::ostream& out, double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a ", v);
  out << text;
}

template <typename T>
void put(std::ostream& out, const std::vector<T>& values) {
  for (const T v : values) put(out, static_cast<double>(v));
  out << '\n';
}

void putPopulations(std::ostream& out, const PopulationSet& set) {
  for (const PolymorphPopulation* p : set.populations) {
    out << p->popNumber << ' ' << p->increaserName << ' ' << p->synthesisStrategyName << ' '
        << p->getGeneMap() << '\n';
    for (const double v : {p->size, static_cast<double>(p->relativeGrowth),
                           static_cast<double>(p->flow), static_cast<double>(p->deathRate),
                           p->meanCellProductivity, p->nsCapacityPerCell, p->ssCapacityPerCell}) {
      put(out, v);
    }
    out << p->secreted << p->reproduced << '\n';
    for (const auto* list : {&p->capturedNS, &p->capturedSS, &p->synthesized}) put(out, *list);
    put(out, p->nsRequests);
    put(out, p->ssRequests);
  }
}

void putRecords(std::ostream& out, const RunRecords& records) {
  records.writePopulations(out);
  records.writeEvents(out);
  for (const RunRecords::Sizes& kept : records.sizesAt()) {
    out << "sizes at " << kept.iteration << ": ";
    put(out, kept.sizes);
  }
  for (const RunRecords::GrowthWindow& window : records.growthWindows()) {
    out << "window " << window.event << ' ' << window.population << ' ' << window.end << ' ';
    put(out, std::vector<double>{window.startSize});
  }
  for (const long iteration : records.sizesAtIterations()) out << iteration << ' ';
  out << "window " << records.invasionWindow() << '\n';
}

// The state of the run as its public view shows it.
std::string stateView(const MiraProcessorTextOut& run) {
  std::ostringstream out;
  out << "iteration " << run.getIteration() << '\n';
  for (const std::uint32_t word : run.getGenerator().state().words) out << word << ' ';
  out << run.getGenerator().state().front << ' ' << run.getGenerator().state().rear << '\n';
  const Environment& vessel = *run.getEnvironment();
  put(out, vessel.substrates.nsConcentrations);
  put(out, vessel.substrates.ssConcentrations);
  put(out, vessel.inflowNS);
  put(out, std::vector<double>{vessel.flow, vessel.totalVolume});
  putPopulations(out, run.getPopulationSet());
  const MiraHistory& history = run.getHistory();
  if (!history.popSizesLog.empty()) put(out, history.popSizesLog.back());
  for (const std::string& event : history.events) out << event << '\n';
  putRecords(out, run.getRecords());
  for (const std::string& problem : run.getReport().problems) out << problem << '\n';
  return out.str();
}

struct StopCase {
  const char* name;
  const char* increaser;  // LIEBIG, ADDITIVE from the example plug-in, or one that is unknown
  long every;
  bool spectra;
  long firstStop;   // 0: the caller's flag stops the run before its first iteration
  long secondStop;  // where both runs are compared
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StoppedRun : public ::testing::TestWithParam<StopCase> {
 protected:
  void SetUp() override {
    SettingsSnapshot::restoreDefaults();
    std::ofstream("script.txt") << community(GetParam().increaser);
  }
  void TearDown() override {
    SettingsSnapshot::restoreDefaults();
    IncreasersCollection::increasersMap.erase("ADDITIVE");
  }

  // Each run looks for its plug-ins in its own folder and, as a process of its own would, loads
  // them anew.
  std::unique_ptr<MiraProcessorTextOut> processor(const fs::path& folder, long stopAfter) {
    IncreasersCollection::increasersMap.erase("ADDITIVE");
    const fs::path plugins = folder / "plugin" / "trophic";
    if (std::string(GetParam().increaser) == "ADDITIVE" && !fs::exists(plugins)) {
      fs::create_directories(plugins);
      fs::copy_file(ADDITIVE_PLUGIN, plugins / ("libadditive" PLUGIN_EXTENSION));
    }
    fs::create_directories(folder);
    auto run = std::make_unique<MiraProcessorTextOut>(nullptr, nullptr, nullptr, folder);
    MiraProcessorTextOut::OutputOptions output;
    output.every = GetParam().every;
    output.spectra = GetParam().spectra;
    output.boundedMemory = true;
    run->setOutputOptions(output);
    MiraProcessorTextOut::CheckpointOptions checkpoints;
    checkpoints.stopAfter = stopAfter;
    checkpoints.every = 1000;  // an interruption writes its checkpoint
    run->setCheckpointOptions(checkpoints);
    return run;
  }

  // A run of the script stopped at `stop` (0: before its first iteration). The cell addition's
  // window ends at iteration 18; a continued run takes both from its checkpoint.
  std::unique_ptr<MiraProcessorTextOut> started(const fs::path& folder, long stop) {
    auto run = processor(folder, stop);
    run->setSizesAtIterations({0, 4, 9, 16, 17, 19});
    run->setInvasionWindow(3);
    if (stop == 0) run->setInterruptFlag(&stopAtOnce_);
    run->processFileScript("script.txt");
    return run;
  }

  // The run of `folder` continued from its checkpoint, stopped at `stop` (0: at its end).
  std::unique_ptr<MiraProcessorTextOut> continued(const fs::path& folder, long stop) {
    auto run = processor(folder, stop);
    run->resumeFileScript("script.txt", readFile(folder / MiraProcessorTextOut::kCheckpointFile));
    return run;
  }

  TempWorkDir dir_;
  MiraProcessor::InterruptFlag stopAtOnce_{1};
};

TEST_P(StoppedRun, GoesOnAsTheRunThatNeverStopped) {
  const StopCase& c = GetParam();
  CerrCapture quiet;
  const auto unbroken = started("unbroken", c.secondStop);
  started("stopped", c.firstStop);
  const auto resumed = continued("stopped", c.secondStop);
  ASSERT_EQ(unbroken->getIteration(), c.secondStop);
  for (const std::string& problem : unbroken->getReport().problems) {
    EXPECT_EQ(problem.find("ADDITIVE"), std::string::npos) << "the plug-in is loaded";
  }
  EXPECT_EQ(stateView(*resumed), stateView(*unbroken));
  EXPECT_EQ(readFile("stopped/checkpoint.mcp"), readFile("unbroken/checkpoint.mcp"));

  const auto unbrokenEnd = continued("unbroken", 0);
  const auto resumedEnd = continued("stopped", 0);
  EXPECT_EQ(resumedEnd->getReport().outcome, RunReport::Outcome::kCompleted);
  EXPECT_EQ(stateView(*resumedEnd), stateView(*unbrokenEnd));
  EXPECT_EQ(resumedEnd->getReport().warnings, unbrokenEnd->getReport().warnings);
  std::map<std::string, std::string> unbrokenFiles = folderBytes("unbroken");
  std::map<std::string, std::string> resumedFiles = folderBytes("stopped");
  unbrokenFiles.erase("log.txt");  // says where each part stopped and went on
  resumedFiles.erase("log.txt");
  EXPECT_EQ(resumedFiles.size(), unbrokenFiles.size());
  for (const auto& [name, bytes] : unbrokenFiles) EXPECT_TRUE(resumedFiles[name] == bytes) << name;
}

// 10 stochastic iterations, 5, the cell addition, 5: 20 in all.
INSTANTIATE_TEST_SUITE_P(
    Points, StoppedRun,
    ::testing::Values(StopCase{"InsideTheStochasticCommand", "LIEBIG", 1, true, 4, 9},
                      StopCase{"BeforeTheFirstIteration", "LIEBIG", 1, true, 0, 3},
                      StopCase{"RightBeforeTheCellAddition", "LIEBIG", 1, true, 15, 16},
                      StopCase{"RightAfterTheCellAddition", "LIEBIG", 1, true, 16, 18},
                      StopCase{"AtTheLastIteration", "LIEBIG", 1, true, 12, 20},
                      StopCase{"EverySeventhRecorded", "LIEBIG", 7, true, 8, 17},
                      StopCase{"WithoutSpectra", "LIEBIG", 3, false, 5, 11},
                      StopCase{"WithAPlugInIncreaser", "ADDITIVE", 1, true, 6, 14},
                      // Said once in the whole run: population 1 does not grow.
                      StopCase{"WithAnUnknownIncreaser", "NO_SUCH", 1, true, 6, 14}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// The text-output section of a checkpoint, carried as the processor carries it, for tests that
// change what a checksum made to fit would let through.
struct TextOutputSection {
  std::int64_t every = 1;
  bool spectra = true, stopWhenExtinct = false, boundedMemory = false;
  std::vector<std::int64_t> appearedAt;
  bool pending = false;
  std::string sizes, substrates;
  std::vector<std::string> lastSpectra;
  bool unrecorded = false;
  std::vector<std::pair<std::string, std::uint64_t>> files;
  std::int64_t checkpointEvery = 0;

  void carry(StateArchive& archive) {
    archive.section("text output", [&] {
      archive.value(every);
      archive.flag(spectra);
      archive.flag(stopWhenExtinct);
      archive.flag(boundedMemory);
      archive.list(appearedAt);
      archive.flag(pending);
      archive.text(sizes);
      archive.text(substrates);
      archive.texts(lastSpectra);
      archive.flag(unrecorded);
      archive.items(files, 16, [&](std::pair<std::string, std::uint64_t>& file) {
        archive.text(file.first);
        archive.value(file.second);
      });
      archive.value(checkpointEvery);
    });
  }
};

constexpr std::size_t kHeaderBytes = 20 + 4 + 8 + 8;

// `payload` behind the name and version of `checkpoint`, with its own length and checksum.
std::string fitted(const std::string& checkpoint, const std::string& payload) {
  std::string file = checkpoint.substr(0, kHeaderBytes - 16);
  const std::uint64_t length = payload.size();
  const std::uint64_t checksum = CheckpointFile::hash(payload);
  file.append(reinterpret_cast<const char*>(&length), sizeof length);
  file.append(reinterpret_cast<const char*>(&checksum), sizeof checksum);
  return file + payload;
}

// The checkpoint with its last section, the text output's, changed by `change`, and a checksum
// that fits.
template <typename Change>
std::string withTextOutput(const std::string& checkpoint, Change change) {
  const std::size_t at = checkpoint.rfind("text output") - sizeof(std::uint64_t);
  CheckpointFile::Reader in(fitted(checkpoint, checkpoint.substr(at)));
  StateArchive reading(in);
  TextOutputSection fields;
  fields.carry(reading);
  change(fields);
  CheckpointFile::Writer out;
  StateArchive writing(out);
  fields.carry(writing);
  return fitted(checkpoint, checkpoint.substr(kHeaderBytes, at - kHeaderBytes) +
                                out.bytes().substr(kHeaderBytes));
}

class ChangedTextOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsSnapshot::restoreDefaults();
    std::ofstream("script.txt") << community("LIEBIG");
    stopRun("run", 12);
    checkpoint_ = readFile("run/checkpoint.mcp");
  }
  void TearDown() override { SettingsSnapshot::restoreDefaults(); }

  // Resuming `changed` is refused naming `fault`, and the folder stays as it was.
  void expectRefused(const std::string& changed, const std::string& fault) {
    const std::map<std::string, std::string> before = folderBytes("run");
    CerrCapture quiet;
    MiraProcessorTextOut run(nullptr, nullptr, nullptr, "run");
    try {
      run.resumeFileScript("script.txt", changed);
      ADD_FAILURE() << "resumed: " << fault;
    } catch (const CheckpointError& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(fault), std::string::npos) << refusal.what();
    }
    EXPECT_TRUE(folderBytes("run") == before) << fault;
  }

  TempWorkDir dir_;
  std::string checkpoint_;
};

TEST_F(ChangedTextOutput, TheUnchangedSectionResumes) {
  const std::string same = withTextOutput(checkpoint_, [](TextOutputSection&) {});
  ASSERT_EQ(same, checkpoint_);
  CerrCapture quiet;
  MiraProcessorTextOut run(nullptr, nullptr, nullptr, "run");
  run.resumeFileScript("script.txt", same);
  EXPECT_EQ(run.getReport().outcome, RunReport::Outcome::kCompleted);
}

TEST_F(ChangedTextOutput, ListsThatDoNotFitTheCommunityAreRefused) {
  expectRefused(withTextOutput(checkpoint_, [](TextOutputSection& s) { s.appearedAt.clear(); }),
                "list of the iterations populations appeared at has 0 entries");
  expectRefused(withTextOutput(checkpoint_,
                               [](TextOutputSection& s) {
                                 s.pending = true;
                                 s.lastSpectra.assign(s.appearedAt.size() + 1, "Iter 1\t");
                               }),
                "spectra of more populations than the community has");
  expectRefused(withTextOutput(checkpoint_, [](TextOutputSection& s) { s.spectra = false; }),
                "spectra of a run that writes none");
  expectRefused(withTextOutput(checkpoint_, [](TextOutputSection& s) { s.every = 0; }),
                "recording interval is below 1");
}

class ContinuedRun : public ::testing::Test {
 protected:
  void SetUp() override { SettingsSnapshot::restoreDefaults(); }
  void TearDown() override {
    SettingsSnapshot::restoreDefaults();
    IncreasersCollection::increasersMap.erase("ADDITIVE");
  }
  TempWorkDir dir_;
};

// A run whose plug-in strategy is missing now would go on with the default strategy.
TEST_F(ContinuedRun, IsRefusedWhenAStrategyItRanWithIsMissing) {
  std::ofstream("script.txt") << community("ADDITIVE");
  fs::create_directories("run/plugin/trophic");
  fs::copy_file(ADDITIVE_PLUGIN, "run/plugin/trophic/libadditive" PLUGIN_EXTENSION);
  ASSERT_TRUE(stopRun("run", 5)) << "the plug-in is loaded";
  // A process of its own would not know the plug-in: this one forgets it.
  IncreasersCollection::increasersMap.erase("ADDITIVE");
  fs::create_directories("moved");
  for (const auto& [name, bytes] : folderBytes("run")) {
    std::ofstream(fs::path("moved") / name, std::ios::binary) << bytes;
  }
  const std::map<std::string, std::string> before = folderBytes("moved");
  CerrCapture quiet;
  MiraProcessorTextOut run(nullptr, nullptr, nullptr, "moved");
  try {
    run.resumeFileScript("script.txt", readFile("moved/checkpoint.mcp"));
    ADD_FAILURE() << "resumed without its increaser";
  } catch (const CheckpointError& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("population 1's increaser ADDITIVE is not loaded"),
              std::string::npos)
        << refusal.what();
  }
  EXPECT_TRUE(folderBytes("moved") == before);
}

// Whoever watches the folder learns that the run goes on once its checkpoint is accepted and
// before the first iteration; a refused checkpoint says nothing.
TEST_F(ContinuedRun, IsAcceptedBeforeItGoesOnAndOnlyWhenItDoes) {
  std::ofstream("script.txt") << community("LIEBIG");
  stopRun("run", 5);
  CerrCapture quiet;
  const std::string checkpoint = readFile("run/checkpoint.mcp");
  std::vector<long> acceptedAt;
  MiraProcessorTextOut run(nullptr, nullptr, nullptr, "run");
  MiraProcessorTextOut::Continuation continuation;
  continuation.accepted = [&] { acceptedAt.push_back(run.getIteration()); };
  std::ofstream("other.txt") << community("LIEBIG") << "ITERATE = 1\n";
  EXPECT_THROW(run.resumeFileScript("other.txt", checkpoint, continuation), CheckpointError);
  EXPECT_TRUE(acceptedAt.empty());
  run.resumeFileScript("script.txt", checkpoint, continuation);
  EXPECT_EQ(acceptedAt, std::vector<long>{5});
  EXPECT_EQ(run.getIteration(), 20);
}

}  // namespace
