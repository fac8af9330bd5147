// microcosm-sweep: runs the variants of a script over a grid of parameter values and seeds, each
// run a process of the plain runner in a folder of its own, and writes one summary table.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>
#include <boost/algorithm/string.hpp>

#include "sweep/ChildProcess.h"
#include "sweep/ProgressDisplay.h"
#include "sweep/Interruption.h"
#include "sweep/RunPool.h"
#include "sweep/ScriptChecks.h"
#include "sweep/Sweep.h"
#include "sweep/SweepManifest.h"
#include "sweep/SweepProgress.h"
#ifdef MICROCOSM_SWEEP_MPI
#include "sweep/MpiSweep.h"
#endif

namespace {

// Printed by --help after the option list. Its exit statuses match the returns below: 2 for faults
// of options, scripts or the folder, 130 after an interruption, 1 when a run failed or has no
// record, 0 otherwise.
const char* const kFooter = R"(Examples:
  microcosm-sweep chemostat.txt --vary FLOW=0.1 --vary FLOW=0.2 --vary COMSUB=5 --vary COMSUB=10 \
      --replicates 3 -j 4 -o flows
  microcosm-sweep grow.txt --vary STEPS=1000 --vary STEPS=5000 -o steps   (grow.txt: ITERATE = {STEPS})
  mpirun -np 8 microcosm-sweep chemostat.txt --vary P2.SIZE=1e5 --vary P2.SIZE=1e6 --seeds 7,8 -o sizes
  microcosm-sweep invasion.txt --case P1.SIZE=0,P2.SIZE=1e6 --case P1.SIZE=1e6,P2.SIZE=0 \
      --vary FLOW=0.1 --vary FLOW=0.2 --sizes-at 3000,3010 -o swapped   (4 variants)
A KEY is a declaration key (FLOW, COMSUB, VOLUME, BETA_MEAN_NS, ...; one spelling per key), P<n>.KEY
a key of the block of population or phage n (P2.SIZE, P1.INCREASER, ...), or the NAME of a
placeholder {NAME} written anywhere in the script. Each --case sets its keys together: the cases
are crossed with the --vary axes, and vary slowest; every case sets the same keys. Every
variant's script is checked with the runner's --check before anything runs; a warning refuses
the sweep unless --allow-warnings.
Each run is DIR/<variant>-<seed>/ (the variant's script.txt, the runner's result files,
stdout.txt, stderr.txt); DIR/summary.csv has one row per ended run (status ok, warnings, failed
or interrupted, with outcome columns: extinct_P<k>, alive_P<k>, invasion_rate_P<k>, P<k>@<I> per
--sizes-at iteration, community, ...), DIR/populations.csv one row per population of every
completed run, DIR/sweep.json describes the sweep. The same command into the same DIR resumes:
ended runs are not run again, except those ended by a signal or a lost exit status, which run
again (from their checkpoint when they have one); a DIR holding runs of another script or other
--vary or --case values is refused (--force runs them again from the beginning), so is one
whose runs had other runner options (--force resumes it anyway). Plug-ins in plugin/ below the
working directory reach every run.
Exit status: 0 all runs completed, 1 a run failed, 2 bad options, scripts or DIR, 130 interrupted.)";

// Filled by CLI11 from the command line; a field keeps the default written here when its option is
// not given.
struct Options {
  std::string script;
  std::vector<std::string> vary;
  std::vector<std::string> cases;
  // 0 means --replicates was not given; parseSeeds then draws every seed from --seeds.
  unsigned replicates = 0;
  std::string seeds;
  // hardware_concurrency may return 0 when the core count is unknown, so max keeps at least one
  // job.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  std::string directory = "sweep";
  unsigned threads = 1;
  std::string runner;
  bool allowWarnings = false;
  bool force = false;
  // For every, checkpointEvery and invasionWindow, 0 means not given: runnerOptions passes each on
  // only when it is above 0, and the options' ranges start at 1.
  long every = 0;
  long checkpointEvery = 0;
  std::vector<std::string> sizesAt;
  long invasionWindow = 0;
  bool noSpectra = false;
  bool stopWhenExtinct = false;
  bool strict = false;
  // --steady-window's range starts at 0, so -1 is reachable only by leaving the option out; it
  // goes to settings.outcomes.window unchanged.
  long steadyWindow = -1;
  double steadyTolerance = 1e-3;
  // argv as typed, recorded in sweep.json's manifest.
  std::vector<std::string> commandLine;
};

// The iterations of every --sizes-at option, in order, each once.
std::vector<long> parseSizesAt(const Options& options) {
  std::vector<long> iterations;
  for (const std::string& option : options.sizesAt) {
    std::vector<std::string> tokens;
    // Each option may hold a comma list, and the option may repeat; every token of every list ends
    // up in one vector.
    boost::split(tokens, option, boost::is_any_of(","));
    for (const std::string& token : tokens) {
      const std::string text = boost::trim_copy(token);
      // Digits only, so there is no sign and no empty token (as from "3000,,3010"). At most 18
      // digits keeps the value below the top of a 64-bit long, so stol cannot overflow where long
      // has 64 bits.
      if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
          text.size() > 18) {
        throw std::invalid_argument("--sizes-at: \"" + text +
                                    "\" is not an iteration (a whole number from 0)");
      }
      iterations.push_back(std::stol(text));
    }
  }
  // Sort, then drop neighbours that are equal: "3010,3000" plus "3000" gives 3000,3010.
  std::sort(iterations.begin(), iterations.end());
  iterations.erase(std::unique(iterations.begin(), iterations.end()), iterations.end());
  return iterations;
}

std::string joined(const std::vector<long>& numbers) {
  std::string text;
  // A comma only between numbers: {3000, 3010} gives "3000,3010", and an empty vector gives "".
  for (const long number : numbers) text += (text.empty() ? "" : ",") + std::to_string(number);
  return text;
}

// The options handed to every run, as given.
std::vector<std::string> runnerOptions(const Options& options) {
  std::vector<std::string> passed;
  if (options.every > 0) passed.insert(passed.end(), {"--every", std::to_string(options.every)});
  if (!options.sizesAt.empty()) {
    // --sizes-at goes on as one sorted list holding each iteration once, so repeats of the option
    // reach the runner as a single option; a bad token throws here.
    passed.insert(passed.end(), {"--sizes-at", joined(parseSizesAt(options))});
  }
  if (options.invasionWindow > 0) {
    passed.insert(passed.end(), {"--invasion-window", std::to_string(options.invasionWindow)});
  }
  if (options.noSpectra) passed.push_back("--no-spectra");
  if (options.stopWhenExtinct) passed.push_back("--stop-when-extinct");
  if (options.strict) passed.push_back("--strict");
  if (options.checkpointEvery > 0) {
    passed.insert(passed.end(), {"--checkpoint-every", std::to_string(options.checkpointEvery)});
  }
  return passed;
}

bool offers(const std::string& help, const std::string& option) {
  // A substring search of the runner's --help text: any occurrence of the option's name, even
  // inside a longer name or a sentence, counts as offered.
  return help.find(option) != std::string::npos;
}

std::string hostName() {
  // Zeroed, with one byte held back from gethostname, so the name stays terminated even when it is
  // truncated.
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

std::vector<unsigned> parseSeeds(const Options& options) {
  std::vector<unsigned> seeds;
  // --replicates 3 gives seeds 1, 2, 3. CLI11 refuses --replicates together with --seeds, so the
  // list below only ever follows an empty vector.
  for (unsigned seed = 1; seed <= options.replicates; ++seed) seeds.push_back(seed);
  if (options.seeds.empty()) return seeds;
  std::vector<std::string> tokens;
  boost::split(tokens, options.seeds, boost::is_any_of(","));
  for (const std::string& token : tokens) {
    const std::string text = boost::trim_copy(token);
    // Nine digits at most, so the largest value, 999999999, fits a 32-bit unsigned and the cast
    // loses nothing.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9) {
      throw std::invalid_argument("--seeds: \"" + text + "\" is not a seed (0 to 999999999)");
    }
    const unsigned seed = static_cast<unsigned>(std::stoul(text));
    // The same seed twice would give two runs with one name, so it is refused; " 7, 8" passes
    // because each token is trimmed first.
    if (std::find(seeds.begin(), seeds.end(), seed) != seeds.end()) {
      throw std::invalid_argument("--seeds: " + text + " is given twice");
    }
    seeds.push_back(seed);
  }
  return seeds;
}

std::string defaultRunner() {
  // Finds this program's own executable through /proc/self/exe and takes the microcosm beside it;
  // read_symlink throws when the link cannot be read.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "microcosm").string();
}

// The runner takes a thread count only when it has the option.
std::optional<unsigned> threadsFor(const std::string& runner, const std::string& help,
                                   unsigned threads, bool asked) {
  if (offers(help, "--threads")) return threads;
  // The warning is printed only when --threads was given explicitly, not for the default of 1.
  if (asked)
    std::cerr << "microcosm-sweep: " << runner
              << " has no --threads option; runs use its default\n";
  return std::nullopt;
}

// Builds the plan (script, grid of --vary axes and --case rows, seeds) and the settings, throwing
// on any fault for setUp to report. The runner is started once here with --help, and that text
// decides the thread option, whether each passed option exists, and whether the runner resumes and
// checks.
Sweep makeSweep(const Options& options, bool threadsAsked, const std::string& ranBy) {
  SweepGrid grid;
  for (const std::string& vary : options.vary) grid.add(vary);
  for (const std::string& linked : options.cases) grid.addCase(linked);
  SweepPlan plan(VariantScript::fromFile(options.script), std::move(grid), parseSeeds(options));
  SweepSettings settings;
  settings.directory = std::filesystem::absolute(options.directory);
  settings.runner = options.runner.empty() ? defaultRunner() : options.runner;
  // X_OK checks that the runner exists and may be executed before it is started for --help.
  if (access(settings.runner.c_str(), X_OK) != 0) {
    throw std::invalid_argument("no runner at " + settings.runner + " (see --runner)");
  }
  const std::string help = ChildProcess::capture({settings.runner, "--help"});
  settings.threads = threadsFor(settings.runner, help, options.threads, threadsAsked);
  settings.runnerOptions = runnerOptions(options);
  // Only words starting with "--" are looked up in the help; values such as "3000,3010" fail the
  // rfind test and are skipped.
  for (const std::string& option : settings.runnerOptions) {
    if (option.rfind("--", 0) == 0 && !offers(help, option)) {
      throw std::invalid_argument("the runner " + settings.runner + " has no " + option +
                                  " option");
    }
  }
  settings.runnerResumes = offers(help, "--resume");
  settings.runnerChecks = offers(help, "--check");
  settings.restartOtherRuns = options.force;
  // Without --every the outcomes use 1 as the recording interval.
  settings.outcomes.every = options.every > 0 ? options.every : 1;
  settings.outcomes.sizesAt = parseSizesAt(options);
  settings.outcomes.window = options.steadyWindow;
  settings.outcomes.tolerance = options.steadyTolerance;
  settings.ranBy = ranBy;
  // plugin/ is looked for below the working directory and made absolute, so each run finds it from
  // inside its own folder.
  if (std::filesystem::is_directory("plugin")) {
    settings.plugins = std::filesystem::absolute("plugin");
  }
  return Sweep(std::move(plan), std::move(settings));
}

// Refuses the sweep (false) when the runner finds a problem in a variant's script: each is named
// with its variant, the varied values its message names, and the runner's own line.
bool checkScripts(const Sweep& sweep, const Options& options, std::ostream& log) {
  if (!sweep.settings().runnerChecks) {
    log << "microcosm-sweep: " << sweep.settings().runner
        << " has no --check option; the variant scripts were not checked before the runs\n";
    return true;
  }
  const auto started = std::chrono::steady_clock::now();
  // At least one check per core, even with a smaller -j: -j 2 on 8 cores checks 8 scripts at a
  // time, and -j 16 checks 16.
  const unsigned parallel = std::max(options.jobs, std::max(1u, std::thread::hardware_concurrency()));
  const ScriptChecks checks(sweep.settings().runner, sweep.settings().runnerOptions, parallel);
  std::vector<ScriptChecks::Finding> findings;
  try {
    // A failure of the checks themselves, not a problem found in a script, refuses the sweep as
    // well.
    findings = checks.run(sweep.plan());
  } catch (const std::exception& error) {
    log << "microcosm-sweep: " << error.what() << std::endl;
    return false;
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
  std::size_t refused = 0;
  std::size_t shown = 0;
  for (const ScriptChecks::Finding& finding : findings) {
    // Tolerated only when --allow-warnings is set and the runner's exit status is exactly its
    // warnings status; any other status still refuses the variant.
    const bool tolerated = options.allowWarnings && finding.exitStatus == ScriptChecks::kWarnings;
    for (const std::string& line : finding.lines) {
      // At most 10 lines over all findings: the 11th line prints the notice in their place and
      // breaks, and every later finding breaks at once. Every finding still adds to refused,
      // whether or not its lines were shown.
      if (shown++ == 10) log << "microcosm-sweep: ... (the first 10 problems shown)\n";
      if (shown > 10) break;
      log << "microcosm-sweep: " << ScriptChecks::describe(sweep.plan(), finding, line) << ": "
          << line << "\n";
    }
    refused += tolerated ? 0 : 1;
  }
  const std::size_t variants = sweep.plan().grid().variantCount();
  char took[32];
  // Two decimals: a check that took 1.237 s prints as 1.24.
  std::snprintf(took, sizeof took, "%.2f", seconds.count());
  // The summary line goes to std::cout even when the problems go to log (std::cerr from
  // prepareFolder).
  std::cout << "Checked " << variants << " variant scripts with the runner's --check in " << took
            << " s" << (findings.empty() ? "" : ": " + std::to_string(findings.size()) +
                                                    " with problems")
            << std::endl;
  if (refused == 0) return true;
  log << "microcosm-sweep: the runner finds problems in " << refused << " of " << variants
      << " variant scripts; nothing was run"
      << (options.allowWarnings ? "" : " (--allow-warnings runs scripts with warnings anyway)")
      << std::endl;
  return false;
}

// Describes this sweep for sweep.json: one axis per --vary key with its values, one axis per case
// key holding that key's value in each case in order, the seeds, and a session begun now by these
// hosts.
SweepManifest manifestOf(const Sweep& sweep, const Options& options,
                         const std::vector<std::string>& hosts) {
  SweepManifest manifest;
  manifest.version = MICROCOSM_SWEEP_VERSION;
  manifest.commandLine = options.commandLine;
  manifest.script = std::filesystem::absolute(options.script).string();
  manifest.runner = sweep.settings().runner;
  manifest.runnerOptions = sweep.settings().runnerOptions;
  const SweepGrid& grid = sweep.plan().grid();
  for (std::size_t axis = 0; axis < grid.keys().size(); ++axis) {
    manifest.axes.push_back({grid.keys()[axis], grid.values(axis)});
  }
  for (std::size_t key = 0; key < grid.caseKeys().size(); ++key) {
    SweepManifest::Axis linked{grid.caseKeys()[key], {}};
    for (const std::vector<std::string>& values : grid.cases())
      linked.values.push_back(values[key]);
    manifest.cases.push_back(std::move(linked));
  }
  for (std::size_t run = 0; run < sweep.plan().size(); ++run) {
    const PlannedRun& planned = sweep.plan().run(run);
    // Only the runs of variant 1 are read, so each shared seed is listed once; runs with a seed of
    // their own are left out.
    if (planned.variant == 1 && !planned.ownSeed) manifest.seeds.push_back(planned.seed);
  }
  // This session alone; prepareFolder puts the earlier sessions in front of it when the folder has
  // a sweep.json.
  manifest.sessions.push_back({SweepManifest::timeNow(), static_cast<int>(hosts.size()), hosts});
  return manifest;
}

// Checks the scripts, refuses to resume another version's sweep or other runner options
// (unless --force) and folders the sweep did not make, then records the session in sweep.json.
bool prepareFolder(const Sweep& sweep, const Options& options,
                   const std::vector<std::string>& hosts) {
  try {
    if (!checkScripts(sweep, options, std::cerr)) return false;
    const std::filesystem::path& directory = sweep.settings().directory;
    SweepManifest manifest = manifestOf(sweep, options, hosts);
    // An existing sweep.json is compared with this sweep: a conflict refuses unless --force, and
    // otherwise its sessions are kept ahead of this one, oldest first.
    if (const std::optional<SweepManifest> earlier = SweepManifest::read(directory)) {
      const std::string conflict = earlier->conflictWith(manifest);
      if (!conflict.empty() && !options.force) {
        std::cerr << "microcosm-sweep: " << conflict << "; --force resumes it anyway" << std::endl;
        return false;
      }
      manifest.sessions.insert(manifest.sessions.begin(), earlier->sessions.begin(),
                               earlier->sessions.end());
    }
    // Called here only for its checks: the result is dropped, and anything it throws refuses the
    // folder before the folder is created or sweep.json written.
    sweep.pendingRuns();
    // Does nothing when the folder exists, as it does when a sweep resumes.
    std::filesystem::create_directories(directory);
    manifest.write(directory);
    return true;
  } catch (const std::exception& error) {
    std::cerr << "microcosm-sweep: " << error.what() << std::endl;
    return false;
  }
}

// What the sweep's folder held before this session ran anything.
struct Before {
  std::size_t complete = 0;
  std::size_t failed = 0;
};

Before countBefore(const Sweep& sweep, const std::vector<std::size_t>& pending) {
  // Runs that are not pending ended before this session: with 12 planned runs and 5 pending,
  // complete is 7.
  Before before;
  before.complete = sweep.plan().size() - pending.size();
  // Marks the pending runs once, so the loop below tests each run in constant time instead of
  // searching the pending list.
  std::vector<bool> isPending(sweep.plan().size(), false);
  for (const std::size_t run : pending) isPending[run] = true;
  for (std::size_t run = 0; run < sweep.plan().size(); ++run) {
    // Only a record saying not completed (false) counts as failed; a run with no record at all
    // (nullopt) is not counted here.
    if (!isPending[run] && sweep.completed(run) == std::optional<bool>(false)) ++before.failed;
  }
  return before;
}

// The runs that ended in this session: counted for the progress line, and named when they have
// no record (it could not be written), which makes them failures the summary cannot show.
class Ends {
 public:
  Ends(const Sweep& sweep, SweepProgress& progress) : sweep_(sweep), progress_(progress) {}

  void ended(std::size_t run) {
    // nullopt means the run has no record: it is named for writeSummary and counted as failed in
    // the progress.
    const std::optional<bool> completed = sweep_.completed(run);
    if (!completed) unrecorded_.push_back(sweep_.plan().run(run).name);
    progress_.finished(completed.value_or(false));
  }
  const std::vector<std::string>& unrecorded() const { return unrecorded_; }

 private:
  const Sweep& sweep_;
  SweepProgress& progress_;
  std::vector<std::string> unrecorded_;
};

int writeSummary(const Sweep& sweep, const SweepProgress& progress, const Before& before,
                 const Ends& ends, const std::filesystem::path& directory) {
  // The table holds only recorded runs, so the unrecorded ones are added both to the ended count
  // and to the failures in the line below.
  const SummaryTable table = sweep.summary();
  sweep.writeSummary(table);
  const std::vector<std::string>& unrecorded = ends.unrecorded();
  const std::size_t failed = table.failedCount() + unrecorded.size();
  std::cout << "Ran " << progress.doneNow() << " runs now (" << before.complete
            << " ended before); " << table.size() + unrecorded.size() << " of "
            << sweep.plan().size() << " runs ended, " << failed << " failed; summary in "
            << (directory / "summary.csv").string() << std::endl;
  if (!unrecorded.empty()) {
    std::cerr << "microcosm-sweep: no record could be written for " << unrecorded.size()
              << (unrecorded.size() == 1 ? " run (" : " runs (")
              << boost::algorithm::join(unrecorded, ", ")
              << "): each counts as failed, is missing from the summary and runs again with the "
                 "same command"
              << std::endl;
  }
  // An interruption outranks failures: the status is 130 even when some runs failed.
  if (Interruption::requested()) {
    std::cerr << "microcosm-sweep: interrupted; the same command resumes the sweep" << std::endl;
    return 130;
  }
  return failed == 0 ? 0 : 1;
}

int runLocally(const Sweep& sweep, unsigned jobs, const std::filesystem::path& directory) {
  // The pending runs are read again here, after prepareFolder wrote the folder and sweep.json.
  const std::vector<std::size_t> pending = sweep.pendingRuns();
  const Before before = countBefore(sweep, pending);
  SweepProgress progress(sweep.plan().size(), before.complete, before.failed);
  Ends ends(sweep, progress);
  ProgressDisplay display(progress);
  std::size_t next = 0;
  // RunPool gets four callbacks: the next run (nullopt once all are handed out), the start of one
  // run returning its pid, the end of a run with its wait status and time, and a progress update
  // with the number running.
  RunPool(jobs).run(
      [&]() -> std::optional<std::size_t> {
        if (next == pending.size()) return std::nullopt;
        // Hands out the pending runs in their order, each once.
        return pending[next++];
      },
      [&](std::size_t run) {
        const pid_t pid = sweep.start(run);
        // A negative pid means the run could not be started; it is counted as ended right away.
        if (pid < 0) ends.ended(run);
        return pid;
      },
      [&](std::size_t run, int waitStatus, double seconds, bool stopped) {
        // A run reported as stopped gets neither finish nor a progress count here.
        if (stopped) return;
        sweep.finish(run, waitStatus, seconds, stopped);
        ends.ended(run);
      },
      [&](std::size_t running) { display.show(running); });
  // The display is closed before writeSummary prints the final lines.
  display.close();
  return writeSummary(sweep, progress, before, ends, directory);
}

// Declares the options; returns --threads, whose default differs from an explicit value.
CLI::Option* addOptions(CLI::App& app, Options& options) {
  app.add_option("script", options.script, "Script file")->required()->check(CLI::ExistingFile);
  // allow_extra_args(false): each --vary takes exactly one KEY=VALUE, and more values come from
  // repeating the option.
  app.add_option("--vary", options.vary,
                 "KEY=VALUE: one value of one key or placeholder; repeat a key for more values")
      ->allow_extra_args(false);
  app.add_option("--case", options.cases,
                 "KEY=VALUE[,KEY=VALUE...]: one case, keys set together; the cases are crossed "
                 "with the --vary axes, every case sets the same keys")
      ->allow_extra_args(false);
  auto* replicates = app.add_option("--replicates", options.replicates,
                                    "Run each variant with seeds 1 to R (RANDOM_SEED)")
                         ->check(CLI::Range(1u, 1000000u));
  // excludes makes CLI11 refuse --seeds together with --replicates.
  app.add_option("--seeds", options.seeds, "Comma list of seeds to run each variant with")
      ->excludes(replicates);
  app.add_option("-j,--jobs", options.jobs,
                 "Runs at a time (default: all cores; under mpirun: 1 per rank)")
      ->check(CLI::Range(1u, 4096u));
  app.add_option("-o,--output", options.directory, "Folder of the sweep (default: sweep)");
  app.add_option("--runner", options.runner,
                 "The plain runner (default: microcosm beside microcosm-sweep)");
  app.add_flag("--allow-warnings", options.allowWarnings,
               "Run variants whose scripts have warnings (their rows say warnings)");
  app.add_flag("--force", options.force,
               "Resume a sweep of another program version or other runner options; runs of "
               "another script or other --vary values start again from the beginning");
  app.add_option("--every", options.every, "Handed to every run: record every N-th iteration")
      ->check(CLI::Range(1L, 1000000000L));
  app.add_option("--sizes-at", options.sizesAt,
                 "I[,I...]: handed to every run: record the exact population sizes at the end "
                 "of these iterations (columns P<k>@<I>); repeatable")
      ->allow_extra_args(false);
  app.add_option("--invasion-window", options.invasionWindow,
                 "Handed to every run: iterations over which the growth of added cells is "
                 "measured (invasion_rate_P<k>; the runner's default 10)")
      ->check(CLI::Range(1L, 1000000000L));
  app.add_flag("--no-spectra", options.noSpectra, "Handed to every run: no spectra files");
  app.add_flag("--stop-when-extinct", options.stopWhenExtinct,
               "Handed to every run: end once no cell population is alive");
  app.add_flag("--strict", options.strict,
               "Handed to every run: a run with warnings fails (exit status 4)");
  app.add_option("--checkpoint-every", options.checkpointEvery,
                 "Handed to every run: write a checkpoint every N iterations, from which a "
                 "resumed sweep continues an interrupted run")
      ->check(CLI::Range(1L, 1000000000L));
  app.add_option("--steady-window", options.steadyWindow,
                 "Iterations at the end of a run over which it must be steady to count as "
                 "settled (default: a tenth of the run)")
      ->check(CLI::Range(0L, 1000000000000L));
  app.add_option("--steady-tolerance", options.steadyTolerance,
                 "Largest relative change of a live population in a settled run (default 1e-3)")
      ->check(CLI::Range(0.0, 1e300));
  // The --threads option object is returned so main can tell an explicit --threads 1, counted by
  // count(), from the default.
  return app
      .add_option("--threads", options.threads, "Growth-step threads inside each run (default 1)")
      ->check(CLI::Range(1u, 1024u));
}

// The sweep, or none when `tells`, handed the fault found (empty when none), says so.
std::optional<Sweep> setUp(const Options& options, bool threadsAsked, const std::string& ranBy,
                           const std::function<bool(const std::string& fault)>& tells) {
  std::string fault;
  std::optional<Sweep> sweep;
  try {
    // Any exception of makeSweep becomes the fault text; tells is called even when there is none.
    sweep.emplace(makeSweep(options, threadsAsked, ranBy));
  } catch (const std::exception& error) {
    fault = error.what();
  }
  // tells decides the outcome: a sweep that was built is still dropped when tells returns false.
  if (!tells(fault)) return std::nullopt;
  return sweep;
}

int runPlainly(const Options& options, bool threadsAsked,
               const std::filesystem::path& directory) {
  const std::optional<Sweep> sweep =
      setUp(options, threadsAsked, hostName(), [](const std::string& fault) {
        if (!fault.empty()) std::cerr << "microcosm-sweep: " << fault << std::endl;
        return fault.empty();
      });
  if (!sweep) return 2;
  // A failed preparation returns 130 when a signal arrived during it, and 2 otherwise.
  if (!prepareFolder(*sweep, options, {hostName()})) return Interruption::requested() ? 130 : 2;
  return runLocally(*sweep, options.jobs, directory);
}

#ifdef MICROCOSM_SWEEP_MPI
// Rank 0's part of an MPI sweep: it hands the pending runs to the slots of the other ranks,
// counting each run that ends and showing the progress, then writes the summary as runLocally
// does.
int coordinate(const MpiSweep& mpi, const Sweep& sweep, const std::filesystem::path& directory,
               unsigned slots) {
  std::vector<std::size_t> pending;
  try {
    pending = sweep.pendingRuns();
  } catch (const std::exception& error) {
    std::cerr << "microcosm-sweep: " << error.what() << std::endl;
    // When the pending runs cannot be read, rank 0 still enters coordinate, with no runs and
    // callbacks that do nothing, before returning 2.
    mpi.coordinate(
        sweep, {}, slots, [](std::size_t) {}, [](std::size_t) {});
    return 2;
  }
  const Before before = countBefore(sweep, pending);
  SweepProgress progress(sweep.plan().size(), before.complete, before.failed);
  Ends ends(sweep, progress);
  ProgressDisplay display(progress);
  mpi.coordinate(
      sweep, pending, slots, [&](std::size_t run) { ends.ended(run); },
      [&](std::size_t out) { display.show(out); });
  display.close();
  return writeSummary(sweep, progress, before, ends, directory);
}

int runUnderMpi(const MpiSweep& mpi, const Options& options, bool threadsAsked,
                const std::filesystem::path& directory, unsigned slots) {
  const bool worker = mpi.rank() != 0;
  const std::string label = worker ? " (rank " + std::to_string(mpi.rank()) + ")" : "";
  const std::vector<std::string> hosts = mpi.hosts();
  // hosts is indexed by rank, so it holds an entry for this rank.
  const std::string ranBy = hosts[mpi.rank()] + " rank " + std::to_string(mpi.rank());
  // Every rank finds the faults of the options: rank 0 alone tells those; a rank tells its own
  // fault (a runner it cannot reach) when rank 0 has none. All end together.
  const std::optional<Sweep> sweep =
      setUp(options, threadsAsked, ranBy, [&](const std::string& fault) {
        // Every rank reaches rootSays and then everyRank whether or not it has a fault, so all
        // ranks make the same two calls.
        const bool rootFine = mpi.rootSays(fault.empty());
        if (!fault.empty() && (!worker || rootFine)) {
          std::cerr << "microcosm-sweep" << label << ": " << fault << std::endl;
        }
        return mpi.everyRank(fault.empty());
      });
  if (!sweep) return 2;
  // Rank 0 alone checks the scripts and writes the sweep's folder; the others wait for it.
  if (!mpi.rootSays(worker || prepareFolder(*sweep, options, hosts))) return 2;
  // A single rank has no workers, so it runs every run itself with -j jobs.
  if (mpi.size() == 1) return runLocally(*sweep, options.jobs, directory);
  if (!worker) return coordinate(mpi, *sweep, directory, slots);
  mpi.work(*sweep, slots);
  // A worker returns 0 whatever its runs did; rank 0's status stands for the sweep.
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"microcosm-sweep: runs the variants of a microcosm script, each in its own process.",
               "microcosm-sweep"};
  app.footer(kFooter);
  Options options;
  // The raw command line is kept before parsing, for the manifest.
  options.commandLine.assign(argv, argv + argc);
  CLI::Option* threads = addOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version end with 0; every fault of the options with 2.
    return app.exit(error) == 0 ? 0 : 2;
  }
  // Installed only once parsing has succeeded; --help and faults of the options end before this.
  Interruption::install();
  const std::filesystem::path directory = std::filesystem::absolute(options.directory);
  const bool threadsAsked = threads->count() > 0;
  try {
#ifdef MICROCOSM_SWEEP_MPI
    // Only a process started by mpirun takes the MPI path; otherwise the same program runs
    // plainly.
    if (MpiSweep::launchedByMpirun()) {
      const MpiSweep mpi(argc, argv);
      // Only rank 0 may warn about a runner without --threads. Each rank gets as many slots as -j
      // when it was given, and 1 otherwise.
      return runUnderMpi(mpi, options, threadsAsked && mpi.rank() == 0, directory,
                         app.count("--jobs") > 0 ? options.jobs : 1);
    }
#endif
    return runPlainly(options, threadsAsked, directory);
  } catch (const std::exception& error) {
    std::cerr << "microcosm-sweep: " << error.what() << std::endl;
    return 2;
  }
}
