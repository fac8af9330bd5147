// What a sweep records of its runs, with a runner that writes the manifest, populations.csv and
// checkpoints and checks scripts: checks before any run, statuses, outcome columns, the sweep's
// populations.csv and sweep.json, the options handed on, and what a resumed sweep runs again.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <boost/algorithm/string/replace.hpp>
#include <gtest/gtest.h>

#include "SweepFiles.h"

namespace {

using namespace sweeptest;

// One nonspecific substrate and one population, run for {STEPS} iterations.
const char* const kScript = R"(DECLARE
NONSPECIFIC = 1
SPECIFIC = 0
VOLUME = 1
SUBSTRATES_NS = 1
SUBSTRATES_SS =
COMSUB = 1
FLOW = 0.1
RANDOM_SEED = 3
POPULATION = 1
SIZE = 1000
GENE_N = 1; allele_values: 1; allele_concentrations: 1
END POP
END DECLARE
// {NOTE}
ITERATE = {STEPS}
)";

// Each test gets its own folder under WORK_DIR, named after the test, holding the script the sweep
// reads.
class SweepRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    work_ = fs::path(WORK_DIR) / info->name();
    // Earlier contents are removed first, so outputs of an earlier run cannot be mistaken for a
    // sweep to resume.
    fs::remove_all(work_);
    fs::create_directories(work_);
    std::ofstream(work_ / "script.txt") << kScript;
  }
  void TearDown() override {
    // The folder is kept when the test failed, so its outputs can be looked at.
    if (!HasFailure()) fs::remove_all(work_);
  }

  // Runs the sweep of script.txt with `options` (and the fake runner unless `runner` says
  // otherwise); output into <name>.out/.err.
  int sweep(const std::string& options, const std::string& name = "sweep",
            const std::string& prefix = "", const std::string& runner = FAKE_RUNNER) const {
    // The prefix goes before the sweep command, to set environment variables or launch it under
    // mpirun. Reading stdin from /dev/null keeps the sweep from waiting on input. The tests
    // compare the result with the sweep's exit status.
    return shell("cd '" + work_.string() + "' && " + prefix + SWEEP + " script.txt --runner " +
                 runner + " " + options + " > " + name + ".out 2> " + name + ".err < /dev/null");
  }
  Table table(const std::string& file) const { return parseCsv(read(work_ / "out" / file)); }
  std::string text(const std::string& file) const { return read(work_ / file); }
  // Columns are found by their header name in row 0, so the tests do not depend on column
  // positions; row 1 is the first run.
  std::string cell(const Table& table, std::size_t row, const std::string& name) const {
    return table.at(row).at(column(table.at(0), name));
  }

  fs::path work_;
};

TEST_F(SweepRecords, ValuesTheRunnerWouldRefuseStopTheSweepBeforeAnythingRuns) {
  // The three FLOW values make three variants, numbered in the order given. Only variants 1 and 3
  // are expected to draw a warning from the check.
  const std::string grid = "--vary STEPS=3 --vary NOTE=x --vary FLOW=0,2 --vary FLOW=0.2 "
                           "--vary FLOW=5 -o out";
  // Refused checks end the sweep with status 2 and make no output folder.
  EXPECT_EQ(sweep(grid), 2);
  const std::string errors = text("sweep.err");
  EXPECT_NE(errors.find("variant 1 (FLOW=0,2): Warning! Script line"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("variant 3 (FLOW=5): Warning! Script line"), std::string::npos);
  EXPECT_EQ(errors.find("variant 2"), std::string::npos);
  EXPECT_NE(errors.find("problems in 2 of 3 variant scripts; nothing was run"), std::string::npos);
  EXPECT_FALSE(fs::exists(work_ / "out"));

  // With --allow-warnings the same grid runs. The summary holds a header and one row per run, 3
  // runs in all.
  EXPECT_EQ(sweep(grid + " --allow-warnings", "allowed"), 0) << text("allowed.err");
  const Table summary = table("summary.csv");
  ASSERT_EQ(summary.size(), 4u);
  EXPECT_EQ(cell(summary, 1, "status"), "warnings");
  // The unreadable flow leaves the flow at 0, which the runner warns about too.
  EXPECT_EQ(cell(summary, 1, "warnings"), "2");
  EXPECT_EQ(cell(summary, 1, "first_warning").rfind("Warning! Script line", 0), 0u);
  EXPECT_EQ(cell(summary, 2, "status"), "ok");
  EXPECT_EQ(cell(summary, 2, "first_warning"), "");
  EXPECT_EQ(cell(summary, 3, "status"), "warnings");
}

// The sweep checks its scripts in batches; a runner that checks only the first script it is
// given leaves the others to be checked one per process: the refusals are the same.
TEST_F(SweepRecords, ARunnerThatChecksOneScriptAtATimeRefusesTheSame) {
  // Seven values in all, across STEPS, NOTE and FLOW, so that several scripts would need checking
  // one after another.
  const std::string grid = "--vary STEPS=3 --vary NOTE=x --vary FLOW=0,2 --vary FLOW=0.2 "
                           "--vary FLOW=5 --vary FLOW=0.3 --vary FLOW=x -o out";
  EXPECT_EQ(sweep(grid), 2);
  const fs::path single = work_ / "single_runner.sh";
  // The wrapper passes on only $2, the first script after --check, so the sweep has to check each
  // remaining script in a process of its own; every other call goes straight to the fake runner.
  std::ofstream(single) << "#!/bin/bash\nif [ \"$1\" = --check ]; then exec " << FAKE_RUNNER
                        << " --check \"$2\"; fi\nexec " << FAKE_RUNNER << " \"$@\"\n";
  // owner_all includes the execute bit the shell needs to run the wrapper.
  fs::permissions(single, fs::perms::owner_all);
  EXPECT_EQ(sweep(grid, "single", "", single.string()), 2);
  EXPECT_NE(text("sweep.err").find("variant 5 (FLOW=x): Warning! Script line"), std::string::npos)
      << text("sweep.err");
  // Both ways of checking must give the same error output, byte for byte.
  EXPECT_EQ(text("single.err"), text("sweep.err"));
}

TEST_F(SweepRecords, ChecksEachVariantOnceWhateverItsSeeds) {
  // Two variants with three seeds make six runs. The test expects checks.txt to hold one line per
  // checked script, so it should hold two.
  EXPECT_EQ(sweep("--vary STEPS=3 --vary STEPS=4 --vary NOTE=x --seeds 1,2,3 -o out"), 0)
      << text("sweep.err");
  const std::string checked = text("checks.txt");
  EXPECT_EQ(std::count(checked.begin(), checked.end(), '\n'), 2);
  EXPECT_NE(text("sweep.out").find("Checked 2 variant scripts"), std::string::npos);
}

TEST_F(SweepRecords, PlaceholdersFillTheScriptAndOutcomesFollowEachRun) {
  // Flow 0.5 washes the population out; 0.01 keeps it.
  EXPECT_EQ(sweep("--vary STEPS=12 --vary STEPS=40 --vary NOTE=x --vary FLOW=0.01 "
                  "--vary FLOW=0.5 --seeds 4 -o out"),
            0)
      << text("sweep.err");
  EXPECT_NE(read(work_ / "out" / "4-4" / "script.txt").find("ITERATE = 40\n"), std::string::npos);
  const Table summary = table("summary.csv");
  ASSERT_EQ(summary.size(), 5u);
  EXPECT_EQ(cell(summary, 1, "iterations"), "12");
  EXPECT_EQ(cell(summary, 4, "iterations"), "40");
  // An empty extinct_P1 means the population never went extinct.
  EXPECT_EQ(cell(summary, 3, "extinct_P1"), "");
  EXPECT_NE(cell(summary, 4, "extinct_P1"), "");
  EXPECT_LT(std::stol(cell(summary, 4, "extinct_P1")), 40);
  // Washed out: settled once extinct.
  EXPECT_EQ(cell(summary, 4, "settled"), "yes");
  EXPECT_EQ(cell(summary, 4, "settle_iteration"), cell(summary, 4, "extinct_P1"));
  // A population that is washed out is expected to report no change since then.
  EXPECT_EQ(cell(summary, 4, "last_change"), "0");
  EXPECT_EQ(cell(summary, 1, "mutation_fired"), "3");
  EXPECT_EQ(cell(summary, 1, "mutation_refused"), "1");
  // The sweep's populations.csv gathers every run's rows, each led by its variant and seed: 4 runs
  // with one population each, plus the header.
  const Table populations = table("populations.csv");
  ASSERT_EQ(populations.size(), 5u);
  EXPECT_EQ(populations[0], (Row{"variant", "seed", "population", "kind", "genes", "origin",
                                 "parents", "created", "extinct", "final_size", "alive",
                                 "revived"}));
  EXPECT_EQ(populations[4][0], "4");
  EXPECT_EQ(populations[4][1], "4");
  EXPECT_EQ(populations[4][4], "N1+P1");
}

// Recorded every 10 iterations, the population washes out between two recorded points: the
// summary holds the iteration the run itself names.
TEST_F(SweepRecords, ExtinctionsAreExactWhateverTheRecordingInterval) {
  // RUNNER is the real runner, not the fake one, so the extinction iteration comes from the model
  // itself.
  EXPECT_EQ(sweep("--vary STEPS=40 --vary NOTE=x --vary FLOW=0.5 --every 10 -o out", "sweep", "",
                  RUNNER),
            0)
      << text("sweep.err");
  // The run's own populations.csv ends its lines with LF alone.
  std::string csv = read(work_ / "out" / "1-script" / "populations.csv");
  // The line ends are made CRLF before the text is parsed with parseCsv.
  boost::replace_all(csv, "\n", "\r\n");
  const Table run = parseCsv(csv);
  const std::string extinct = run.at(1).at(column(run.at(0), "extinct"));
  ASSERT_NE(extinct, "");
  // If the extinction fell on a multiple of 10, it would match a recorded point and the test would
  // prove nothing.
  EXPECT_NE(std::stol(extinct) % 10, 0) << "the test needs an extinction between grid points";
  EXPECT_EQ(cell(table("summary.csv"), 1, "extinct_P1"), extinct);
}

TEST_F(SweepRecords, CasesAreCrossedWithTheVariedKeysAndNamedInTheSummary) {
  // Two FLOW values crossed with two cases make four runs: 1 is FLOW 0.1 with case 1, 2 is 0.2
  // with case 1, 3 is 0.1 with case 2, and 4 is 0.2 with case 2.
  const std::string grid = "--vary STEPS=3 --vary NOTE=x --vary FLOW=0.1 --vary FLOW=0.2 "
                           "--case COMSUB=1,P1.SIZE=1000 --case P1.SIZE=500,COMSUB=2 -o out";
  EXPECT_EQ(sweep(grid), 0) << text("sweep.err");
  const Table summary = table("summary.csv");
  ASSERT_EQ(summary.size(), 5u);
  // The varied keys come first in the order given, then the case number, then the case keys in the
  // order first seen.
  EXPECT_EQ(Row(summary[0].begin(), summary[0].begin() + 8),
            (Row{"variant", "seed", "STEPS", "NOTE", "FLOW", "case", "COMSUB", "P1.SIZE"}));
  // In row 4, COMSUB comes before P1.SIZE, following the column order even though case 2 wrote
  // P1.SIZE first. Its seed of 3 is the script's own.
  EXPECT_EQ(Row(summary[4].begin(), summary[4].begin() + 8),
            (Row{"4", "3", "3", "x", "0.2", "2", "2", "500"}));
  EXPECT_EQ(cell(summary, 2, "case"), "1");
  const std::string script = read(work_ / "out" / "3-script" / "script.txt");
  EXPECT_NE(script.find("FLOW = 0.1\n"), std::string::npos) << script;
  EXPECT_NE(script.find("COMSUB = 2\n"), std::string::npos);
  EXPECT_NE(script.find("SIZE = 500\n"), std::string::npos);
  // The manifest lists each case key once, with its value in every case.
  EXPECT_NE(read(work_ / "out" / "sweep.json")
                .find(R"("cases": [
    {"key": "COMSUB", "values": ["1", "2"]},
    {"key": "P1.SIZE", "values": ["1000", "500"]}
  ])"),
            std::string::npos)
      << read(work_ / "out" / "sweep.json");

  std::string changed = grid;
  // The 11 characters replaced are exactly "P1.SIZE=500". Rerunning into the same folder finds run
  // 3 completed under the old case and is refused with status 2.
  changed.replace(changed.find("P1.SIZE=500"), 11, "P1.SIZE=600");
  EXPECT_EQ(sweep(changed, "changed"), 2);
  EXPECT_NE(text("changed.err").find("3-script holds a complete run of another script or plan"),
            std::string::npos)
      << text("changed.err");
}

TEST_F(SweepRecords, ARunWithoutPopulationsIsOk) {
  std::string script = kScript;
  // Cuts from "POPULATION = 1" through the 8 characters of "END POP\n", leaving a script with no
  // population block.
  script.replace(script.find("POPULATION = 1"), script.find("END POP\n") + 8 - script.find("POPULATION = 1"), "");
  std::ofstream(work_ / "script.txt") << script;
  EXPECT_EQ(sweep("--vary STEPS=6 --vary NOTE=x --allow-warnings -o out"), 0) << text("sweep.err");
  const Table summary = table("summary.csv");
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_NE(cell(summary, 1, "status"), "failed");
  EXPECT_EQ(cell(summary, 1, "iterations"), "6");
  EXPECT_EQ(cell(summary, 1, "error"), "");
}

TEST_F(SweepRecords, RunnerOptionsReachEveryRun) {
  // The expected files show how these options are split. The run's runner_options.txt gets only
  // --every, --no-spectra, --stop-when-extinct and --strict. The manifest's runner_options adds
  // --checkpoint-every 3. Neither lists the steady-window options.
  EXPECT_EQ(sweep("--vary STEPS=9 --vary NOTE=x --every 4 --no-spectra --stop-when-extinct "
                  "--strict --checkpoint-every 3 --steady-window 4 --steady-tolerance 0.5 -o out"),
            0)
      << text("sweep.err");
  EXPECT_EQ(read(work_ / "out" / "1-script" / "runner_options.txt"),
            "--every 4 --no-spectra --stop-when-extinct --strict\n");
  EXPECT_FALSE(fs::exists(work_ / "out" / "1-script" / "spectra.pop0.txt"));
  // Iterations 0, 4, 8 and the last, 9.
  std::ifstream sizes(work_ / "out" / "1-script" / "popSize.txt");
  std::string line;
  int lines = 0;
  while (std::getline(sizes, line)) ++lines;
  EXPECT_EQ(lines, 4);
  const std::string manifest = read(work_ / "out" / "sweep.json");
  EXPECT_NE(manifest.find(R"("runner_options": ["--every", "4", "--no-spectra", )"
                          R"("--stop-when-extinct", "--strict", "--checkpoint-every", "3"])"),
            std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find(R"({"key": "STEPS", "values": ["9"]})"), std::string::npos);
  // Without mpirun the manifest records a single rank.
  EXPECT_NE(manifest.find(R"("ranks": 1)"), std::string::npos);
}

TEST_F(SweepRecords, SizesAtAndTheInvasionWindowReachEveryRunAndFillTheSummary) {
  // The two --sizes-at options are merged, sorted and freed of repeats: 4 and 2,4,0,7 become
  // 0,2,4,7.
  const std::string grid = "--vary STEPS=6 --vary NOTE=x --sizes-at 4 --sizes-at 2,4,0,7 "
                           "--invasion-window 3 -o out";
  EXPECT_EQ(sweep(grid), 0) << text("sweep.err");
  EXPECT_EQ(read(work_ / "out" / "1-script" / "own_options.txt"),
            "--sizes-at 0,2,4,7 --invasion-window 3\n");
  const Table summary = table("summary.csv");
  ASSERT_EQ(summary.size(), 2u);
  // At iteration 0, P1 holds the script's initial size of 1000.
  EXPECT_EQ(cell(summary, 1, "P1@0"), "1000");
  EXPECT_NE(cell(summary, 1, "P1@4"), "");
  EXPECT_EQ(cell(summary, 1, "P1@7"), "");  // the run ended at 6
  EXPECT_EQ(cell(summary, 1, "alive_P1"), "true");
  EXPECT_EQ(cell(summary, 1, "invasion_rate_P1"), "");
  EXPECT_EQ(cell(summary, 1, "community"), "N1+P1");
  EXPECT_NE(read(work_ / "out" / "sweep.json")
                .find(R"("--sizes-at", "0,2,4,7", "--invasion-window", "3"])"),
            std::string::npos);
  // A different --sizes-at counts as a different sweep, so resuming into the same folder is
  // refused with status 2.
  EXPECT_EQ(sweep("--vary STEPS=6 --vary NOTE=x --sizes-at 4 -o out", "other"), 2);
  EXPECT_NE(text("other.err").find("--force resumes it anyway"), std::string::npos)
      << text("other.err");
  // The refused sweep leaves the first sweep's populations.csv in place.
  const Table populations = table("populations.csv");
  EXPECT_EQ(populations.at(1).at(column(populations.at(0), "alive")), "true");
}

TEST_F(SweepRecords, ResumeRetriesWhatASignalEndedAndKeepsWhatTheScriptFailed) {
  // The NOTE values steer the fake runner. FAIL_HERE makes the script fail, KILL_ONCE is killed by
  // signal 9 on its first attempt, and STOP_ONCE is interrupted on its first attempt. Status 1
  // reports that a run failed.
  const std::string grid = "--vary STEPS=5 --vary NOTE=x --vary NOTE=FAIL_HERE "
                           "--vary NOTE=KILL_ONCE --vary NOTE=STOP_ONCE --checkpoint-every 2 -o out";
  EXPECT_EQ(sweep(grid), 1) << text("sweep.err");
  Table summary = table("summary.csv");
  ASSERT_EQ(summary.size(), 5u);
  EXPECT_EQ(cell(summary, 1, "status"), "ok");
  EXPECT_EQ(cell(summary, 2, "status"), "failed");
  EXPECT_EQ(cell(summary, 3, "status"), "failed");
  EXPECT_NE(cell(summary, 3, "error").find("killed by signal 9"), std::string::npos);
  EXPECT_EQ(cell(summary, 4, "status"), "interrupted");

  // Only the killed and the interrupted runs are run again. The script failure and the ok run
  // count as ended before, and the status stays 1 because run 2 still fails.
  EXPECT_EQ(sweep(grid, "resumed"), 1) << text("resumed.err");
  EXPECT_NE(text("resumed.out").find("Ran 2 runs now (2 ended before)"), std::string::npos)
      << text("resumed.out");
  summary = table("summary.csv");
  EXPECT_EQ(cell(summary, 2, "status"), "failed");
  EXPECT_EQ(cell(summary, 3, "status"), "ok");
  EXPECT_EQ(cell(summary, 4, "status"), "ok");
  // The stopped run went on from its checkpoint in its folder; the killed one started over.
  EXPECT_EQ(read(work_ / "out" / "4-script" / "resumed.txt"), "resumed\n");
  EXPECT_FALSE(fs::exists(work_ / "out" / "3-script" / "resumed.txt"));
  // Each invocation of the sweep adds an entry to the manifest's sessions list.
  EXPECT_NE(read(work_ / "out" / "sweep.json").find(R"("sessions": [
    {"started": )"), std::string::npos);
}

// With the real runner: the first attempt of each run stops part way (--stop-after, exit status
// 5, its checkpoint written); the resumed sweep continues it from that checkpoint, and the run's
// result files end as those of a plain run of its script.
TEST_F(SweepRecords, AResumedSweepContinuesAStoppedRunFromItsCheckpoint) {
  const fs::path runner = work_ / "stopping_runner.sh";
  // Padding $* with spaces lets each pattern match a whole option. Only the first plain run,
  // before stopped.once exists in the working folder, gets --stop-after 25.
  std::ofstream(runner) << "#!/bin/bash\n"
                           "case \" $* \" in *' --help '*|*' --check '*|*' --resume '*) ;;\n"
                           "  *) if [ ! -e stopped.once ]; then touch stopped.once;\n"
                           "       exec " RUNNER " \"$@\" --stop-after 25; fi ;;\n"
                           "esac\n"
                           "exec " RUNNER " \"$@\"\n";
  fs::permissions(runner, fs::perms::owner_all);
  const std::string grid = "--vary STEPS=40 --vary NOTE=x --checkpoint-every 10 -o out";
  // The stopped run ends the sweep with status 1 and is recorded as interrupted, its checkpoint
  // kept.
  EXPECT_EQ(sweep(grid, "sweep", "", runner.string()), 1) << text("sweep.err");
  EXPECT_EQ(cell(table("summary.csv"), 1, "status"), "interrupted");
  const fs::path run = work_ / "out" / "1-script";
  ASSERT_TRUE(fs::exists(run / "checkpoint.mcp"));

  EXPECT_EQ(sweep(grid, "resumed", "", runner.string()), 0) << text("resumed.err");
  EXPECT_EQ(cell(table("summary.csv"), 1, "status"), "ok");
  EXPECT_EQ(cell(table("summary.csv"), 1, "iterations"), "40");
  EXPECT_NE(read(run / "log.txt").find("The run goes on from its checkpoint at iteration 25"),
            std::string::npos);
  // The checkpoint is gone once the resumed run completes.
  EXPECT_FALSE(fs::exists(run / "checkpoint.mcp"));
  const fs::path plain = work_ / "plain";
  fs::create_directories(plain);
  // A plain run of the same script in another folder gives the files the resumed run must match
  // byte for byte.
  ASSERT_EQ(shell(std::string(RUNNER) + " -C " + plain.string() + " " +
                  (run / "script.txt").string() + " > /dev/null 2>&1"),
            0);
  for (const char* name : {"popSize.txt", "dump.substr.txt", "spectra.pop0.txt", "events.txt",
                           "populations.csv", "events.csv", "popCodes.txt"}) {
    EXPECT_EQ(read(run / name), read(plain / name)) << name;
  }
}

TEST_F(SweepRecords, ARunWhoseRecordCannotBeWrittenFailsTheSweep) {
  // NO_RECORD leaves the sweep unable to write that run's record, which counts as a failure and
  // gives status 1.
  EXPECT_EQ(sweep("--vary STEPS=3 --vary NOTE=x --vary NOTE=NO_RECORD -o out"), 1)
      << text("sweep.err");
  EXPECT_NE(text("sweep.out").find("2 of 2 runs ended, 1 failed"), std::string::npos)
      << text("sweep.out");
  EXPECT_NE(text("sweep.err").find("no record could be written for 1 run (2-script)"),
            std::string::npos)
      << text("sweep.err");
}

// A sweep interrupted while a run is under way leaves that run with its checkpoint and no
// record. Continued after the script changed, that run would go on with the old script while
// the others run the new one.
TEST_F(SweepRecords, ContinuingWithAChangedScriptIsRefusedAndForceStartsAgain) {
  // INTERRUPT_SWEEP_ONCE interrupts the whole sweep during run 1. With -j 1 no other run is under
  // way, so run 2 never starts.
  const std::string grid = "--vary STEPS=3 --vary NOTE=INTERRUPT_SWEEP_ONCE --vary NOTE=x "
                           "--checkpoint-every 2 -j 1 -o out";
  ASSERT_EQ(sweep(grid), 130) << text("sweep.err");
  const fs::path run = work_ / "out" / "1-script";
  ASSERT_TRUE(fs::exists(run / "checkpoint.mcp"));
  ASSERT_FALSE(fs::exists(run / "run.done"));
  std::string script = kScript;
  // The 10 characters replaced are exactly "FLOW = 0.1".
  script.replace(script.find("FLOW = 0.1"), 10, "FLOW = 0.2");
  std::ofstream(work_ / "script.txt") << script;

  // Refused with status 2. The old checkpoint stays and run 2 is still not started.
  EXPECT_EQ(sweep(grid, "changed"), 2);
  EXPECT_NE(text("changed.err").find(run.string() + " holds a run of another script or plan"),
            std::string::npos)
      << text("changed.err");
  EXPECT_TRUE(fs::exists(run / "checkpoint.mcp"));
  EXPECT_FALSE(fs::exists(work_ / "out" / "2-script"));

  // --force starts run 1 over with the new script instead of going on from its checkpoint, and the
  // checkpoint is gone afterwards.
  EXPECT_EQ(sweep(grid + " --force", "forced"), 0) << text("forced.err");
  EXPECT_FALSE(fs::exists(run / "resumed.txt"));
  EXPECT_FALSE(fs::exists(run / "checkpoint.mcp"));
  EXPECT_NE(read(run / "script.txt").find("FLOW = 0.2"), std::string::npos);
  EXPECT_NE(read(work_ / "out" / "2-script" / "script.txt").find("FLOW = 0.2"), std::string::npos);
  EXPECT_EQ(cell(table("summary.csv"), 1, "status"), "ok");
}

// The markers of the previous version say ok, warnings, failed or interrupted.
TEST_F(SweepRecords, ASweepOfThePreviousVersionResumesWithTheSameSummary) {
  // STEPS 3 × NOTE {x, FAIL_HERE} × FLOW {0.1, 0,2} make four runs, and FAIL_HERE gives status 1.
  const std::string grid = "--vary STEPS=3 --vary NOTE=x --vary NOTE=FAIL_HERE --vary FLOW=0.1 "
                           "--vary FLOW=0,2 --allow-warnings -o out";
  EXPECT_EQ(sweep(grid), 1) << text("sweep.err");
  const std::string first = read(work_ / "out" / "summary.csv");
  const Table summary = parseCsv(first);
  ASSERT_EQ(summary.size(), 5u);
  for (std::size_t row = 1; row < summary.size(); ++row) {
    const fs::path marker = work_ / "out" / (summary[row][0] + "-script") / "run.done";
    std::string words = read(marker);
    // Erases up to and including the second newline, dropping the marker's first two lines before
    // a single status= line is written in their place.
    words.erase(0, words.find('\n', words.find('\n') + 1) + 1);  // outcome and warnings
    std::ofstream(marker) << "status=" << cell(summary, row, "status") << "\n" << words;
  }
  // Every rewritten marker must still read as ended: nothing runs again and summary.csv comes out
  // identical.
  EXPECT_EQ(sweep(grid, "resumed"), 1) << text("resumed.err");
  EXPECT_NE(text("resumed.out").find("Ran 0 runs now (4 ended before)"), std::string::npos)
      << text("resumed.out");
  EXPECT_EQ(read(work_ / "out" / "summary.csv"), first);
}

TEST_F(SweepRecords, RefusesToResumeWithOtherRunnerOptionsUnlessForced) {
  EXPECT_EQ(sweep("--vary STEPS=3 --vary NOTE=x -o out"), 0);
  // A different --every is refused with status 2. With --force the resume goes ahead, and the
  // manifest records the new options.
  EXPECT_EQ(sweep("--vary STEPS=3 --vary NOTE=x --every 2 -o out", "other"), 2);
  EXPECT_NE(text("other.err").find("--force resumes it anyway"), std::string::npos)
      << text("other.err");
  EXPECT_EQ(sweep("--vary STEPS=3 --vary NOTE=x --every 2 --force -o out", "forced"), 0)
      << text("forced.err");
  EXPECT_NE(read(work_ / "out" / "sweep.json").find(R"("--every", "2")"), std::string::npos);
}

TEST_F(SweepRecords, NeverDeletesAFolderItDidNotMake) {
  // The folder and notes.txt exist before the sweep runs, so the sweep must refuse with status 2
  // and leave notes.txt untouched.
  fs::create_directories(work_ / "out" / "1-script");
  std::ofstream(work_ / "out" / "1-script" / "notes.txt") << "mine";
  EXPECT_EQ(sweep("--vary STEPS=3 --vary NOTE=x -o out"), 2);
  EXPECT_NE(text("sweep.err").find("was not made by microcosm-sweep"), std::string::npos);
  EXPECT_EQ(read(work_ / "out" / "1-script" / "notes.txt"), "mine");
}

TEST_F(SweepRecords, UnderMpirunRankZeroRunsWorkTooAndTheManifestNamesTheRanks) {
  // An empty MPIRUN means the build has no MPI launcher.
  if (std::string(MPIRUN).empty()) GTEST_SKIP() << "built without MPI";
  // Leak detection is turned off and timeout ends the command after 300 seconds. Two ranks share
  // four runs.
  EXPECT_EQ(sweep("--vary STEPS=20 --vary NOTE=a --vary NOTE=b --vary NOTE=c --vary NOTE=d -o out",
                  "mpi",
                  "ASAN_OPTIONS=detect_leaks=0 timeout 300 " + std::string(MPIRUN) +
                      " --allow-run-as-root --oversubscribe -np 2 "),
            0)
      << text("mpi.err");
  std::string ranBy;
  for (const char* run : {"1-script", "2-script", "3-script", "4-script"}) {
    // Each run.done is expected to name, on a line of its own, the rank that ran it; both rank 0
    // and rank 1 must appear.
    ranBy += read(work_ / "out" / run / "run.done");
  }
  EXPECT_NE(ranBy.find(" rank 0\n"), std::string::npos) << ranBy;
  EXPECT_NE(ranBy.find(" rank 1\n"), std::string::npos) << ranBy;
  const std::string manifest = read(work_ / "out" / "sweep.json");
  EXPECT_NE(manifest.find(R"("ranks": 2, "hosts": [")"), std::string::npos) << manifest;
  EXPECT_EQ(table("summary.csv").size(), 5u);
}

}  // namespace
