// Checkpoints through the runner: a run stopped and resumed, once or several times, leaves the
// result files of a run that never stopped; a bad checkpoint is refused and changes nothing.
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/CheckpointFile.h"
#include "support/TempWorkDir.h"

namespace fs = std::filesystem;

namespace {

int exitStatus(int raw) {
#if defined(_WIN32)
  return raw;
#else
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> folderBytes(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = readFile(entry.path());
  }
  return files;
}

// Runs the runner in `folder` (made if missing); its status, its standard error in `err`.
int runIn(const fs::path& folder, const std::string& arguments, std::string* err = nullptr) {
  fs::create_directories(folder);
  const fs::path errFile = fs::current_path() / "err.txt";
  const std::string command = std::string(RUNNER) + " -C " + folder.string() + " " + arguments +
                              " >" + (fs::current_path() / "out.txt").string() + " 2>" +
                              errFile.string();
  const int status = exitStatus(std::system(command.c_str()));
  if (err != nullptr) *err = readFile(errFile);
  return status;
}

int resume(const fs::path& folder, const std::string& options, std::string* err = nullptr) {
  return runIn(fs::current_path(), options + " --resume " + folder.string(), err);
}

// run.json's line of the sizes kept at the asked iterations.
std::string sizesAtLine(const std::string& json) {
  const std::size_t start = json.find("\n  \"sizes_at\": ");
  return start == std::string::npos ? "" : json.substr(start, json.find('\n', start + 1) - start);
}

struct ResumeCase {
  const char* name;
  const char* script;  // below the source tree
  const char* options;
  std::vector<long> stops;  // --stop-after of the first run and of each resumption but the last
  const char* resumeOptions;
};

void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class ResumedRun : public ::testing::TestWithParam<ResumeCase> {
 protected:
  TempWorkDir dir;
};

TEST_P(ResumedRun, EndsWithTheFilesOfARunThatNeverStopped) {
  const ResumeCase& c = GetParam();
  const std::string script = std::string(SOURCE_DIR) + "/" + c.script;
  ASSERT_EQ(runIn("full", std::string(c.options) + " " + script), 0);
  const std::string stopFirst = " --stop-after " + std::to_string(c.stops.front()) + " ";
  ASSERT_EQ(runIn("stopped", std::string(c.options) + stopFirst + script), 5);
  EXPECT_NE(readFile("stopped/run.json")
                .find("{\"status\": \"interrupted\", \"iteration\": " +
                      std::to_string(c.stops.front()) + ", \"by\": \"stop_after\""),
            std::string::npos)
      << readFile("stopped/run.json");
  for (std::size_t k = 1; k <= c.stops.size(); ++k) {
    ASSERT_TRUE(fs::exists("stopped/checkpoint.mcp")) << "stop " << k;
    std::string options = c.resumeOptions;
    if (k < c.stops.size()) options += " --stop-after " + std::to_string(c.stops[k]);
    std::string err;
    ASSERT_EQ(resume(fs::absolute("stopped"), options, &err), k < c.stops.size() ? 5 : 0) << err;
  }
  EXPECT_FALSE(fs::exists("stopped/checkpoint.mcp"));
  EXPECT_NE(readFile("stopped/run.json").find("{\"status\": \"completed\""), std::string::npos);
  std::map<std::string, std::string> full = folderBytes("full");
  std::map<std::string, std::string> resumed = folderBytes("stopped");
  EXPECT_EQ(sizesAtLine(resumed["run.json"]), sizesAtLine(full["run.json"]));
  // log.txt says where the run stopped and went on; run.json has the times of each part.
  for (const char* apart : {"log.txt", "run.json"}) {
    full.erase(apart);
    resumed.erase(apart);
  }
  ASSERT_EQ(full.size(), resumed.size());
  // The run's records are rebuilt from the checkpoint, not read back from the files.
  for (const char* records : {"populations.csv", "events.csv"}) {
    EXPECT_GT(full[records].size(), 0u) << records;
  }
  for (const auto& [name, bytes] : full) EXPECT_TRUE(resumed[name] == bytes) << name;
  EXPECT_NE(readFile("stopped/log.txt").find("The run goes on from its checkpoint at iteration " +
                                             std::to_string(c.stops.back())),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResumedRun,
    ::testing::Values(
        // Inside the ITERATE, at its first and at its last iteration.
        ResumeCase{"SinglePopulation", "examples/single_population.txt", "", {1, 100, 200}, ""},
        // Inside the ITERATE, at its end, inside the S_ITERATE.
        ResumeCase{"PhageCommunity", "examples/phage_community.txt", "", {50, 100, 150}, ""},
        ResumeCase{"StochasticEvery10", "examples/stochastic_evolution.txt", "--every 10",
                   {123, 250}, ""},
        ResumeCase{"GuideStochasticEvery7", "examples/guide/stochastic_evolution.txt",
                   "--every 7", {299, 700}, ""},
        ResumeCase{"CrossFeedingTwoThreadsThenOne", "examples/cross_feeding.txt", "--threads 2",
                   {150}, "--threads 1"},
        ResumeCase{"CrossFeedingOneThreadThenTwo", "examples/cross_feeding.txt", "--threads 1",
                   {77}, "--threads 2"},
        ResumeCase{"LargeCommunity", "tests/data/large_community.txt", "", {150, 350}, ""},
        ResumeCase{"LargeStochasticEvery7", "tests/data/large_community_stochastic.txt",
                   "--every 7 --threads 2", {40, 151}, ""},
        ResumeCase{"DenseCommunity", "tests/data/dense_community.txt", "--no-spectra",
                   {45, 70}, ""},
        ResumeCase{"PeriodicCheckpointsToo", "examples/phage_community.txt",
                   "--checkpoint-every 30", {130}, "--checkpoint-every 7"},
        // Stopped before and inside the cell additions' window; the sizes and the window are
        // the checkpoint's, whatever the continuation is given.
        ResumeCase{"InvasionSizesAndWindow", "examples/guide/invasion_from_rare.txt",
                   "--every 500 --sizes-at 0,2999,3000 --sizes-at 3011,16000 "
                   "--invasion-window 20",
                   {2000, 3010}, "--sizes-at 5 --invasion-window 3"}),
    [](const ::testing::TestParamInfo<ResumeCase>& info) { return info.param.name; });

// What a strict run and its warnings depend on comes back with the checkpoint: the flow of 0
// is reported once, and a strict run stops after the ITERATE that warned before its checkpoint.
TEST(ResumedStrictRun, StopsWhereARunThatNeverStoppedStops) {
  TempWorkDir dir;
  std::ofstream("still.txt") << "DECLARE\nNONSPECIFIC = 1\nSPECIFIC = 1\nSUBSTRATES_NS = 10\n"
                                "SUBSTRATES_SS = 0\n"
                                "VOLUME = 1\nFLOW = 0\nCOMSUB = 10\nRANDOM_SEED = 5\n"
                                "POPULATION = 1\nSIZE = 1e6\nGENE_N = 1; allele_values: 0.5; "
                                "allele_concentrations: 1\nEND POP\nEND DECLARE\n"
                                "ITERATE = 20\nITERATE = 20\n";
  const std::string script = fs::absolute("still.txt").string();
  ASSERT_EQ(runIn("full", "--strict " + script), 4);
  ASSERT_EQ(runIn("stopped", "--stop-after 5 " + script), 5);
  ASSERT_EQ(resume(fs::absolute("stopped"), "--strict"), 4);
  for (const char* file : {"popSize.txt", "dump.substr.txt", "events.csv"}) {
    EXPECT_EQ(readFile(fs::path("stopped") / file), readFile(fs::path("full") / file)) << file;
  }
  const std::string warnings = "\"warnings\": 1,";
  EXPECT_NE(readFile("full/run.json").find(warnings), std::string::npos);
  EXPECT_NE(readFile("stopped/run.json").find(warnings), std::string::npos)
      << readFile("stopped/run.json");
}

// A strict run's mode and its checkpoint interval belong to the run: a continuation given
// neither stops where the unbroken strict run stops, and run.json names what it ran with.
TEST(ResumedStrictRun, KeepsItsStrictModeAndCheckpointIntervalUnlessGivenAgain) {
  TempWorkDir dir;
  std::ofstream("typo.txt") << "DECLARE\nNONSPECIFIC = 1\nSPECIFIC = 1\nSUBSTRATES_NS = 10\n"
                               "SUBSTRATES_SS = 0\nVOLUME = 1\nFLOW = 0.1\nCOMSUB = 10\n"
                               "RANDOM_SEED = 5\nPOPULATION = 1\nSIZE = 1e6\nGENE_N = 1; "
                               "allele_values: 0.5; allele_concentrations: 1\nEND POP\n"
                               "END DECLARE\nITERATE = 30\nFLOWW = 0.2\nITERATE = 30\n";
  const std::string script = fs::absolute("typo.txt").string();
  ASSERT_EQ(runIn("full", "--strict " + script), 4);
  ASSERT_EQ(runIn("stopped", "--strict --checkpoint-every 10 --stop-after 20 " + script), 5);
  ASSERT_EQ(resume(fs::absolute("stopped"), ""), 4);
  const std::string record = readFile("stopped/run.json");
  EXPECT_NE(record.find("\"status\": \"stopped_on_warning\""), std::string::npos) << record;
  EXPECT_NE(record.find("\"strict\": true, \"checkpoint_every\": 10, "), std::string::npos)
      << record;
  for (const char* file : {"popSize.txt", "dump.substr.txt", "events.csv"}) {
    EXPECT_EQ(readFile(fs::path("stopped") / file), readFile(fs::path("full") / file)) << file;
  }

  ASSERT_EQ(runIn("relaxed", "--strict --stop-after 20 " + script), 5);
  ASSERT_EQ(resume(fs::absolute("relaxed"), "--checkpoint-every 7 --stop-after 25"), 5);
  EXPECT_EQ(resume(fs::absolute("relaxed"), "--strict"), 4);
  EXPECT_NE(readFile("relaxed/run.json").find("\"strict\": true, \"checkpoint_every\": 7, "),
            std::string::npos)
      << readFile("relaxed/run.json");
}

// Washed out at a flow far above any growth: the run ends by itself at some iteration E.
const char* const kWashedOut =
    "DECLARE\nNONSPECIFIC = 1\nSPECIFIC = 1\nSUBSTRATES_NS = 0.001\nSUBSTRATES_SS = 0\n"
    "VOLUME = 1\nFLOW = 0.9\nCOMSUB = 0.001\nRANDOM_SEED = 5\nPOPULATION = 1\nSIZE = 1e4\n"
    "GENE_N = 1; allele_values: 0.5; allele_concentrations: 1\nEND POP\nEND DECLARE\n"
    "ITERATE = 500\n";

// A stop at E finds the run ended: it completes there, with no checkpoint to go on from.
TEST(StopWhenExtinct, AStopAtTheIterationTheRunEndsCompletesTheRun) {
  TempWorkDir dir;
  std::ofstream("washed.txt") << kWashedOut;
  const std::string script = "--stop-when-extinct " + fs::absolute("washed.txt").string();
  ASSERT_EQ(runIn("full", script), 0);
  const std::string record = readFile("full/run.json");
  const std::size_t at = record.find("\"iterations\": ");
  ASSERT_NE(at, std::string::npos);
  const long end = std::stol(record.substr(at + 14));
  ASSERT_GT(end, 1);
  ASSERT_LT(end, 500);
  EXPECT_EQ(runIn("stopped", "--stop-after " + std::to_string(end) + " " + script), 0);
  EXPECT_FALSE(fs::exists("stopped/checkpoint.mcp"));
  EXPECT_NE(readFile("stopped/run.json").find("\"status\": \"completed\""), std::string::npos);
  const std::string events = readFile("stopped/events.txt");
  const std::string stop = "the run stops here";
  EXPECT_EQ(events.find(stop), events.rfind(stop)) << events;
  for (const char* file : {"popSize.txt", "events.txt", "populations.csv", "spectra.pop0.txt"}) {
    EXPECT_EQ(readFile(fs::path("stopped") / file), readFile(fs::path("full") / file)) << file;
  }
}

class Checkpoint : public ::testing::Test {
 protected:
  // A stochastic run stopped inside its S_ITERATE; the script is a copy in the folder.
  void SetUp() override {
    fs::create_directories("run");
    fs::copy_file(fs::path(SOURCE_DIR) / "examples/stochastic_evolution.txt", "run/script.txt");
    ASSERT_EQ(runIn("run", "--stop-after 40 run/script.txt"), 5);
    checkpoint = readFile("run/checkpoint.mcp");
  }

  // Resuming from `bad` is refused with one line naming `fault`; the folder stays as it was.
  void expectRefused(const std::string& bad, const std::string& fault) {
    writeFile("run/checkpoint.mcp", bad);
    const std::map<std::string, std::string> before = folderBytes("run");
    std::string err;
    EXPECT_EQ(resume(fs::absolute("run"), "", &err), 1) << fault;
    EXPECT_NE(err.find(fault), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(folderBytes("run") == before) << fault;
  }

  TempWorkDir dir;
  std::string checkpoint;
};

TEST_F(Checkpoint, ACheckpointCutShortIsRefused) {
  for (std::size_t length : {std::size_t{0}, std::size_t{7}, std::size_t{30},
                             checkpoint.size() / 2, checkpoint.size() - 1}) {
    expectRefused(checkpoint.substr(0, length),
                  length < 20 ? "not a microcosm checkpoint" : "cut short");
  }
}

TEST_F(Checkpoint, AChangedByteIsRefusedByTheChecksum) {
  for (std::size_t at : {checkpoint.size() / 3, checkpoint.size() - 1}) {
    std::string bad = checkpoint;
    bad[at] = static_cast<char>(bad[at] ^ 0x10);
    expectRefused(bad, "checksum does not match");
  }
}

TEST_F(Checkpoint, AnotherFormatVersionIsRefused) {
  std::string bad = checkpoint;
  bad[20] = 7;  // the version follows the 20 bytes of "MICROCOSM-CHECKPOINT"
  expectRefused(bad, "format version 7");
}

TEST_F(Checkpoint, ACheckpointOfAnotherScriptIsRefused) {
  std::ofstream("run/script.txt", std::ios::app) << "SET_FLOW = 0.2\n";
  expectRefused(checkpoint, "another script");
}

// Even with a valid checksum, a checkpoint cannot have any other file cut than the run's own.
TEST_F(Checkpoint, OnlyTheRunsOwnFilesAreCut) {
  std::string bad = checkpoint;
  const std::size_t at = bad.rfind("spectra.pop0.txt");
  ASSERT_NE(at, std::string::npos);
  bad.replace(at, 16, "../victim/00.txt");
  const std::uint64_t checksum = CheckpointFile::hash(bad.substr(40));
  std::memcpy(&bad[32], &checksum, sizeof checksum);  // after the name, version and length
  expectRefused(bad, "names a result file \"../victim/00.txt\" this run does not write");
}

TEST_F(Checkpoint, AResultFileShorterThanAtTheCheckpointIsRefused) {
  const std::string sizes = readFile("run/popSize.txt");
  writeFile("run/popSize.txt", sizes.substr(0, sizes.size() / 2));
  expectRefused(checkpoint, "popSize.txt is missing or shorter than at the checkpoint");
}

TEST_F(Checkpoint, AFolderWithoutCheckpointIsRefused) {
  fs::remove("run/checkpoint.mcp");
  const std::map<std::string, std::string> before = folderBytes("run");
  std::string err;
  EXPECT_EQ(resume(fs::absolute("run"), "", &err), 1);
  EXPECT_NE(err.find("checkpoint.mcp does not exist (a run writes it with --checkpoint-every"),
            std::string::npos)
      << err;
  EXPECT_TRUE(folderBytes("run") == before);
}

TEST_F(Checkpoint, ACompletedRunIsNamedAsSuchWhenAskedToGoOn) {
  ASSERT_EQ(resume(fs::absolute("run"), ""), 0);
  const std::map<std::string, std::string> before = folderBytes("run");
  std::string err;
  EXPECT_EQ(resume(fs::absolute("run"), "", &err), 1);
  EXPECT_NE(err.find("completed (run.json says so), so there is nothing to go on with; to run "
                     "its script again, run it without --resume"),
            std::string::npos)
      << err;
  EXPECT_TRUE(folderBytes("run") == before);
}

// After a power loss the growing files hold what reached the disk before the last checkpoint
// (their lengths then) and files made since may be gone: the run goes on from there. (That the
// files reach the disk before the checkpoint does, no test short of a power loss can show.)
TEST_F(Checkpoint, GoesOnFromWhatThePowerLossLeft) {
  fs::copy_file("run/script.txt", "script.txt");
  const std::string script = fs::absolute("script.txt").string();
  ASSERT_EQ(runIn("full", script), 0);
  ASSERT_EQ(runIn("synced", "--stop-after 30 " + script), 5);
  ASSERT_EQ(runIn("lost", "--checkpoint-every 30 --stop-after 95 " + script), 5);
  const std::map<std::string, std::string> synced = folderBytes("synced");
  for (const auto& entry : fs::directory_iterator("lost")) {
    const std::string name = entry.path().filename().string();
    if (name == "log.txt" || name == "run.json") continue;
    if (synced.count(name) == 0) {
      fs::remove(entry.path());
    } else if (name.rfind("spectra", 0) == 0 || name == "popSize.txt" ||
               name == "dump.substr.txt" || name == "checkpoint.mcp") {
      writeFile(entry.path(), synced.at(name));
    }
  }
  ASSERT_EQ(resume(fs::absolute("lost"), ""), 0);
  std::map<std::string, std::string> full = folderBytes("full");
  std::map<std::string, std::string> resumed = folderBytes("lost");
  for (const char* apart : {"log.txt", "run.json"}) {
    full.erase(apart);
    resumed.erase(apart);
  }
  EXPECT_TRUE(full == resumed);
}

// A run killed after its last checkpoint has files longer than the checkpoint's: they are cut
// back to it. Here the folder of a run stopped at 90 goes on from the checkpoint of iteration 60.
TEST_F(Checkpoint, FilesLongerThanAtTheCheckpointAreCutBack) {
  fs::copy_file("run/script.txt", "script.txt");
  ASSERT_EQ(runIn("full", fs::absolute("script.txt").string()), 0);
  ASSERT_EQ(runIn("early", "--stop-after 60 " + fs::absolute("script.txt").string()), 5);
  ASSERT_EQ(runIn("later", "--stop-after 90 " + fs::absolute("script.txt").string()), 5);
  fs::copy_file("early/checkpoint.mcp", "later/checkpoint.mcp",
                fs::copy_options::overwrite_existing);
  ASSERT_EQ(resume(fs::absolute("later"), ""), 0);
  std::map<std::string, std::string> full = folderBytes("full");
  std::map<std::string, std::string> resumed = folderBytes("later");
  for (const char* apart : {"log.txt", "run.json"}) {
    full.erase(apart);
    resumed.erase(apart);
  }
  EXPECT_TRUE(full == resumed);
}

// 105 is CLI11's status for a value its check refuses.
TEST_F(Checkpoint, StopOptionsAreCheckedAndAnUnreachedTimeLimitChangesNothing) {
  for (const char* duration : {"", "3x", "h", "0s", "99999999999h", "5m-1s", "1h30"}) {
    std::string err;
    EXPECT_EQ(runIn("limits", std::string("--stop-after-time '") + duration + "' run/script.txt",
                    &err),
              105)
        << duration;
    EXPECT_NE(err.find("--stop-after-time"), std::string::npos) << err;
    EXPECT_NE(err.find("1h30m15s"), std::string::npos) << err;
  }
  EXPECT_EQ(runIn("limits", "--stop-after-time 3h30m run/script.txt"), 0);
  EXPECT_FALSE(fs::exists("limits/checkpoint.mcp"));
  EXPECT_EQ(runIn("limits", "--stop-after 0 run/script.txt"), 105);
}

// The runner waits for the wall time, the test does not: an endless command ends with status 5
// after a second, its checkpoint written.
TEST_F(Checkpoint, ATimeLimitStopsAnEndlessRunAfterTheIterationInProgress) {
  std::string script = readFile("run/script.txt");
  script += "ITERATE = 2000000000\n";
  writeFile("script.txt", script);
  std::string err;
  EXPECT_EQ(runIn("timed", "--stop-after-time 1s " + fs::absolute("script.txt").string(), &err), 5);
  EXPECT_NE(err.find("go on with: microcosm --resume"), std::string::npos) << err;
  EXPECT_TRUE(fs::exists("timed/checkpoint.mcp"));
}

}  // namespace
