// microcosm-sweep: runs the variants of a script over a grid of parameter values and seeds, each
// run a process of the plain runner in a folder of its own, and writes one summary table.
#include <unistd.h>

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
#include "sweep/Sweep.h"
#include "sweep/SweepProgress.h"
#ifdef MICROCOSM_SWEEP_MPI
#include "sweep/MpiSweep.h"
#endif

namespace {

const char* const kFooter = R"(Examples:
  microcosm-sweep chemostat.txt --vary FLOW=0.1 --vary FLOW=0.2 --vary COMSUB=5 --vary COMSUB=10 \
      --replicates 3 -j 4 -o flows
  mpirun -np 8 microcosm-sweep chemostat.txt --vary P2.SIZE=1e5 --vary P2.SIZE=1e6 --seeds 7,8 -o sizes
A KEY is a declaration key (FLOW, COMSUB, VOLUME, BETA_MEAN_NS, ...); P<n>.KEY is a key of the
block of population or phage n (P2.SIZE, P1.INCREASER, ...). Each run is DIR/<variant>-<seed>/
(the variant's script.txt, the runner's result files, stdout.txt, stderr.txt);
DIR/summary.csv has one row per completed run. The same command into the same DIR resumes:
complete runs are not run again. Plug-ins in plugin/ below the working directory reach every run.
Exit status: 0 all runs ok, 1 a run failed, 2 bad options or DIR, 130 interrupted.)";

struct Options {
  std::string script;
  std::vector<std::string> vary;
  unsigned replicates = 0;
  std::string seeds;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  std::string directory = "sweep";
  unsigned threads = 1;
  std::string runner;
};

std::vector<unsigned> parseSeeds(const Options& options) {
  std::vector<unsigned> seeds;
  for (unsigned seed = 1; seed <= options.replicates; ++seed) seeds.push_back(seed);
  if (options.seeds.empty()) return seeds;
  std::vector<std::string> tokens;
  boost::split(tokens, options.seeds, boost::is_any_of(","));
  for (const std::string& token : tokens) {
    const std::string text = boost::trim_copy(token);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9) {
      throw std::invalid_argument("--seeds: \"" + text + "\" is not a seed (0 to 999999999)");
    }
    const unsigned seed = static_cast<unsigned>(std::stoul(text));
    if (std::find(seeds.begin(), seeds.end(), seed) != seeds.end()) {
      throw std::invalid_argument("--seeds: " + text + " is given twice");
    }
    seeds.push_back(seed);
  }
  return seeds;
}

std::string defaultRunner() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "microcosm").string();
}

// The runner takes a thread count only when it has the option.
std::optional<unsigned> threadsFor(const std::string& runner, unsigned threads, bool asked) {
  if (ChildProcess::capture({runner, "--help"}).find("--threads") != std::string::npos) {
    return threads;
  }
  if (asked)
    std::cerr << "microcosm-sweep: " << runner
              << " has no --threads option; runs use its default\n";
  return std::nullopt;
}

Sweep makeSweep(const Options& options, bool threadsAsked) {
  SweepGrid grid;
  for (const std::string& vary : options.vary) grid.add(vary);
  SweepPlan plan(VariantScript::fromFile(options.script), std::move(grid), parseSeeds(options));
  SweepSettings settings;
  settings.directory = std::filesystem::absolute(options.directory);
  settings.runner = options.runner.empty() ? defaultRunner() : options.runner;
  if (access(settings.runner.c_str(), X_OK) != 0) {
    throw std::invalid_argument("no runner at " + settings.runner + " (see --runner)");
  }
  settings.threads = threadsFor(settings.runner, options.threads, threadsAsked);
  if (std::filesystem::is_directory("plugin")) {
    settings.plugins = std::filesystem::absolute("plugin");
  }
  return Sweep(std::move(plan), std::move(settings));
}

// What the sweep's folder held before this session ran anything.
struct Before {
  std::size_t complete = 0;
  std::size_t failed = 0;
};

Before countBefore(const Sweep& sweep, const std::vector<std::size_t>& pending) {
  Before before;
  before.complete = sweep.plan().size() - pending.size();
  for (std::size_t run = 0; run < sweep.plan().size(); ++run) {
    if (sweep.completed(run) == std::optional<bool>(false)) ++before.failed;
  }
  return before;
}

int writeSummary(const Sweep& sweep, const SweepProgress& progress, const Before& before,
                 const std::filesystem::path& directory) {
  const SummaryTable table = sweep.summary();
  sweep.writeSummary(table);
  std::cout << "Ran " << progress.doneNow() << " runs now (" << before.complete
            << " complete before); " << table.size() << " of " << sweep.plan().size()
            << " runs complete, " << table.failedCount() << " failed; summary in "
            << (directory / "summary.csv").string() << std::endl;
  if (Interruption::requested()) {
    std::cerr << "microcosm-sweep: interrupted; the same command resumes the sweep" << std::endl;
    return 130;
  }
  return table.failedCount() == 0 ? 0 : 1;
}

int runLocally(const Sweep& sweep, unsigned jobs, const std::filesystem::path& directory) {
  const std::vector<std::size_t> pending = sweep.pendingRuns();
  const Before before = countBefore(sweep, pending);
  SweepProgress progress(sweep.plan().size(), before.complete, before.failed);
  ProgressDisplay display(progress);
  std::size_t next = 0;
  RunPool(jobs).run(
      [&]() -> std::optional<std::size_t> {
        if (next == pending.size()) return std::nullopt;
        return pending[next++];
      },
      [&](std::size_t run) {
        const pid_t pid = sweep.start(run);
        if (pid < 0) progress.finished(false);
        return pid;
      },
      [&](std::size_t run, int waitStatus, double seconds, bool stopped) {
        if (!stopped) progress.finished(sweep.finish(run, waitStatus, seconds, stopped));
      },
      [&](std::size_t running) { display.show(running); });
  display.close();
  return writeSummary(sweep, progress, before, directory);
}

// Declares the options; returns --threads, whose default differs from an explicit value.
CLI::Option* addOptions(CLI::App& app, Options& options) {
  app.add_option("script", options.script, "Script file")->required()->check(CLI::ExistingFile);
  app.add_option("--vary", options.vary,
                 "KEY=VALUE: one value of one key; repeat a key for more values")
      ->allow_extra_args(false);
  auto* replicates = app.add_option("--replicates", options.replicates,
                                    "Run each variant with seeds 1 to R (RANDOM_SEED)")
                         ->check(CLI::Range(1u, 1000000u));
  app.add_option("--seeds", options.seeds, "Comma list of seeds to run each variant with")
      ->excludes(replicates);
  app.add_option("-j,--jobs", options.jobs,
                 "Runs at a time (default: all cores; under mpirun: 1 per rank)")
      ->check(CLI::Range(1u, 4096u));
  app.add_option("-o,--output", options.directory, "Folder of the sweep (default: sweep)");
  app.add_option("--runner", options.runner,
                 "The plain runner (default: microcosm beside microcosm-sweep)");
  return app
      .add_option("--threads", options.threads, "Growth-step threads inside each run (default 1)")
      ->check(CLI::Range(1u, 1024u));
}

// The sweep, or none when `tells`, handed the fault found (empty when none), says so.
std::optional<Sweep> setUp(const Options& options, bool threadsAsked,
                           const std::filesystem::path& directory,
                           const std::function<bool(const std::string& fault)>& tells) {
  std::string fault;
  std::optional<Sweep> sweep;
  try {
    sweep.emplace(makeSweep(options, threadsAsked));
    std::filesystem::create_directories(directory);
  } catch (const std::exception& error) {
    fault = error.what();
  }
  if (!tells(fault)) return std::nullopt;
  return sweep;
}

int runPlainly(const Options& options, bool threadsAsked,
               const std::filesystem::path& directory) {
  const std::optional<Sweep> sweep =
      setUp(options, threadsAsked, directory, [](const std::string& fault) {
        if (!fault.empty()) std::cerr << "microcosm-sweep: " << fault << std::endl;
        return fault.empty();
      });
  if (!sweep) return 2;
  return runLocally(*sweep, options.jobs, directory);
}

#ifdef MICROCOSM_SWEEP_MPI
int coordinate(const MpiSweep& mpi, const Sweep& sweep, const std::filesystem::path& directory) {
  std::vector<std::size_t> pending;
  try {
    pending = sweep.pendingRuns();
  } catch (const std::exception& error) {
    std::cerr << "microcosm-sweep: " << error.what() << std::endl;
    mpi.coordinate(
        {}, [](std::size_t) {}, [](std::size_t) {});
    return 2;
  }
  const Before before = countBefore(sweep, pending);
  SweepProgress progress(sweep.plan().size(), before.complete, before.failed);
  ProgressDisplay display(progress);
  mpi.coordinate(
      pending,
      [&](std::size_t run) {
        const std::optional<bool> ok = sweep.completed(run);
        if (ok) progress.finished(*ok);
      },
      [&](std::size_t out) { display.show(out); });
  display.close();
  return writeSummary(sweep, progress, before, directory);
}

int runUnderMpi(const MpiSweep& mpi, const Options& options, bool threadsAsked,
                const std::filesystem::path& directory, unsigned slots) {
  const bool worker = mpi.rank() != 0;
  const std::string label = worker ? " (rank " + std::to_string(mpi.rank()) + ")" : "";
  // Every rank finds the faults of the options: rank 0 alone tells those; a rank tells its own
  // fault (a runner or a folder it cannot reach) when rank 0 has none. All end together.
  const std::optional<Sweep> sweep =
      setUp(options, threadsAsked, directory, [&](const std::string& fault) {
        const bool rootFine = mpi.rootSays(fault.empty());
        if (!fault.empty() && (!worker || rootFine)) {
          std::cerr << "microcosm-sweep" << label << ": " << fault << std::endl;
        }
        return mpi.everyRank(fault.empty());
      });
  if (!sweep) return 2;
  if (mpi.size() == 1) return runLocally(*sweep, options.jobs, directory);
  if (!worker) return coordinate(mpi, *sweep, directory);
  mpi.work(*sweep, slots);
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"microcosm-sweep: runs the variants of a microcosm script, each in its own process.",
               "microcosm-sweep"};
  app.footer(kFooter);
  Options options;
  CLI::Option* threads = addOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version end with 0; every fault of the options with 2.
    return app.exit(error) == 0 ? 0 : 2;
  }
  Interruption::install();
  const std::filesystem::path directory = std::filesystem::absolute(options.directory);
  const bool threadsAsked = threads->count() > 0;
  try {
#ifdef MICROCOSM_SWEEP_MPI
    if (MpiSweep::launchedByMpirun()) {
      const MpiSweep mpi(argc, argv);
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
