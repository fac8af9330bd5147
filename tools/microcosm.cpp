// microcosm: runs a simulation script and leaves its result files in a working directory.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>
#include <boost/algorithm/string/join.hpp>

#include "control/MiraProcessorTextOut.h"
#include "control/RunManifest.h"
#include "control/RunManifestRecord.h"
#include "control/Settings.h"
#include "control/SettingsSnapshot.h"
#include "populations/PolymorphPopulation.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"

#include "WallDuration.h"

namespace {

const char* const kScriptHelp = R"(A script is a text file of KEY = VALUE lines (keys in any case):
  - lines before DECLARE are ignored;
  - DECLARE ... END DECLARE holds parameters, substrates and populations
    (NONSPECIFIC, SPECIFIC, VOLUME, SUBSTRATES_NS, SUBSTRATES_SS, FLOW, COMSUB, ...;
    POPULATION = n ... END POP and PHAGE = n ... END PHAGE blocks with GENE_N/S/P/I/V lines);
  - every line after END DECLARE is a command (ITERATE = n, S_ITERATE = n, SET_NS = s:c, ...).
NS_PATTERN = s; CONCENTRATIONS: c1, c2, ...; DURATIONS: d1, d2, ... repeats inflow
concentrations: entry j holds for dj iterations, starting after the durations before it.
RANDOM_SEED = n in the declarations makes stochastic runs repeat exactly; without it the seed
comes from the clock and log.txt names it.
Phage constants (declarations): K_N_PHAGE (INFECTION_RATE), cells infected per iteration =
K_N_PHAGE x phages x hosts / volume, in litres per phage and iteration (default 2e-16, 0 to 1);
K_N_P (PHAGE_LOSS_RATE), phages used up = K_N_P x phages x hosts / volume, in litres per cell
and iteration (default 2e-16, 0 to 1); PHAGE_PER_CELL_NORM (BURST_NORM), phages a lysed cell
releases per unit of V allele value, a positive integer (default 1000).
Allowed values of the other model constants (a value outside is refused with a warning and the
constant keeps its value): MIN_POP_SIZE, MUT_DENSITY, PENALTY_N, PENALTY_MAX_GENES,
KOLCH_SHINDYAL_C3 and KOLCH_SHINDYAL_SIGMA_X above 0; PENALTY_K above 0 and below 1;
PENALTY_MAX_LEVEL, BETA_MEAN_NS/SS/SP 0 to 1; BETA_DISP_NS/SS/SP, KOLCH_SHINDYAL_C2, C4 and C5,
SIS_ACT and SIS_INH at least 0; KOLCH_SHINDYAL_C1 and X0 any number.
ITERATE = n and S_ITERATE = n take n >= 0 (0 iterates nothing; a negative n is a warning).
ADD_CELLS = pop: n; size: x adds x cells to population n (counted from 1) during the run.
Lines starting with '/' are comments. Region and block end lines may carry trailing blanks,
and files with CR LF line ends are read as meant.
Messages in log.txt name script lines as an editor numbers them (the first line is 1, blank
and short lines count too); only the fixed texts "Wrong number of a population (phage) at
line: " give the zero-based index among the lines of at least 3 characters.
Results: popSize.txt, log.txt, popCodes.txt, events.txt, dump.txt, dump.substr.txt,
populations.csv (each population's genes, origin, parents, created, extinct: when it last fell
below the minimal size, final_size, alive: true or false at the end, revived: when an addition
last brought it back), events.csv (every genetic event, phage and cell addition; growth_rate of
a cell addition over --invasion-window), spectra.pop<k>.txt per population, and run.json
(script, options, seed, outcome, files, sizes at --sizes-at), in the working directory.
Example scripts are in the examples/ folder of the source tree.
--check SCRIPT reads the declarations and every command as a run would, iterates nothing and
writes nothing: it prints every warning on standard output and a count on standard error.
--check A B ... checks each script as if it were alone (the declarations of one do not reach
the next), every line led by "A: "; the status is the gravest (1, then 4, then 0).
Exit status: 0 success; 1 the run failed or the script has no complete declaration section;
3 a result file could not be written; 4 a warning with --strict (which stops the run after the
declarations or the command that warned, the files complete up to there) or with --check;
130 or 143
after Ctrl-C (SIGINT) or SIGTERM: the run stops after its current iteration with every file
complete up to it (a second Ctrl-C ends at once); 5 the run stopped at --stop-after or
--stop-after-time with its checkpoint written.
Checkpoints: --checkpoint-every N writes checkpoint.mcp into the working directory every N
iterations and when the run is interrupted or stopped; microcosm --resume DIR goes on with the
run of DIR from it, and its result files end as those of a run that never stopped.)";

const char* const kResultFiles[] = {"popSize.txt", "log.txt",         "popCodes.txt",
                                    "events.txt",  "dump.substr.txt", "dump.txt",
                                    "populations.csv", "events.csv"};
const char* const kManifestFile = "run.json";

template <typename Registry>
std::string namesOf(const Registry& registry) {
  std::vector<std::string> names;
  for (const auto& entry : registry) names.push_back(entry.first);
  return boost::algorithm::join(names, ", ");
}

// The strategy names a population can select in the current folder: the built-in ones and the
// plug-ins found below it. Filled only when the help is shown.
std::string strategyHelp() {
  IncreasersCollection::initCollection();
  SynthesisStrategies::initStrategies();
  return "\nTrophic strategies (INCREASER, default " + IncreasersCollection::SYMBIOTIC +
         "): " + namesOf(IncreasersCollection::increasersMap) +
         ".\nSynthesis strategies (SYNTHESIZER, default SIMPLE): " +
         namesOf(SynthesisStrategies::strategiesMap) +
         ".\nThe model, every key and the result files: docs/guide.md in the source tree.";
}

// Exit statuses besides 0 (success) and CLI11's own for bad options.
constexpr int kRunFailed = 1;
constexpr int kFilesNotWritten = 3;
constexpr int kWarningsInStrictMode = 4;
constexpr int kStoppedAtLimit = 5;
// The terminal lists this many problem lines; log.txt holds them all.
constexpr std::size_t kWarningsShown = 10;

// "1 population", "2 populations".
std::string counted(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::size_t aliveCount(const PopulationSet& populations) {
  std::size_t alive = 0;
  for (const PolymorphPopulation* population : populations.populations) {
    if (population->size >= Settings::POPULATION_MIN_SIZE) ++alive;
  }
  return alive;
}

// Progress goes to the terminal through the C stream, which the run does not redirect.
void showProgress(const MiraProcessor& run, long done, long asked) {
  const long step = asked > 100 ? asked / 100 : 1;
  if (done % step != 0 && done != asked) return;
  const PopulationSet populations = run.getPopulationSet();
  std::fprintf(stderr, "\r  %ld/%ld iterations (iteration %ld), %zu of %s alive   ", done, asked,
               run.getIteration(), aliveCount(populations),
               counted(populations.size(), "population").c_str());
  if (done == asked) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

void printSizes(const PopulationSet& populations) {
  if (populations.size() == 0) {
    std::cout << " No population was created (see log.txt).";
    return;
  }
  std::cout << " Final sizes:";
  for (std::size_t k = 0; k < populations.size(); ++k) {
    std::cout << (k == 0 ? " " : ", ") << "P" << k + 1 << " " << populations.populations[k]->size;
  }
  std::cout << ".";
}

// "3 random (1 refused)": fired events, refused ones among them.
std::string firedText(std::size_t fired, std::size_t refused, const char* trigger) {
  return std::to_string(fired) + " " + trigger + " (" + std::to_string(refused) + " refused)";
}

// One line per kind of event the run had, e.g. "mutation: 3 random (1 refused), 1 scripted (0
// refused)".
void printEventCounts(const RunReport& report) {
  for (const auto& [kind, count] : report.eventCounts) {
    if (count.randomFired + count.scriptFired == 0) continue;
    std::cout << "\nEvents, " << kind << ": "
              << firedText(count.randomFired, count.randomRefused, "random") << ", "
              << firedText(count.scriptFired, count.scriptRefused, "scripted") << ".";
  }
}

void printSummary(const MiraProcessorTextOut& run, const std::string& directory) {
  const PopulationSet populations = run.getPopulationSet();
  const RunReport& report = run.getReport();
  std::cout << "Ran " << counted(static_cast<std::size_t>(run.getIteration()), "iteration")
            << " with " << counted(populations.size(), "population") << ".";
  printSizes(populations);
  if (!report.refusedPopulations.empty()) {
    std::cout << "\nNot created: " << boost::algorithm::join(report.refusedPopulations, ", ")
              << ".";
  }
  printEventCounts(report);
  if (report.logWritten) std::cout << "\nlog.txt holds " << counted(report.warnings, "warning") << ".";
  std::cout << "\n";
  std::cout << "Written to " << directory << ":";
  for (const char* file : kResultFiles) std::cout << " " << file;
  std::cout << " and " << run.spectraFileCount() << " spectra.pop<k>.txt files.\n";
}

// Builds the processor with its construction line kept off the terminal; messages of the
// plug-in scan still reach the user.
std::unique_ptr<MiraProcessorTextOut> quietlyConstructedProcessor() {
  std::ostringstream messages;
  std::streambuf* terminal = std::cerr.rdbuf(messages.rdbuf());
  auto run = std::make_unique<MiraProcessorTextOut>(nullptr, nullptr, nullptr);
  std::cerr.rdbuf(terminal);
  std::istringstream lines(messages.str());
  for (std::string line; std::getline(lines, line);) {
    if (line != "CONSTR") std::cerr << line << '\n';
  }
  return run;
}

// The problem lines themselves, not only how many there are.
void showWarnings(const RunReport& report, const char* where) {
  const std::size_t shown = std::min(report.problems.size(), kWarningsShown);
  for (std::size_t k = 0; k < shown; ++k) std::cerr << "  " << report.problems[k] << '\n';
  if (report.problems.size() > shown) {
    std::cerr << "  " << report.problems.size() - shown << " more in " << where << '\n';
  }
}

std::string logHint(const RunReport& report) { return report.logWritten ? " (see log.txt)" : ""; }

// The exit status of a run that ran its commands: files first, then warnings.
int statusOf(const RunReport& report, bool strict, bool manifestWritten) {
  std::vector<std::string> unwritable = report.unwritableFiles;
  if (!manifestWritten) unwritable.push_back(kManifestFile);
  if (!unwritable.empty()) {
    std::cerr << "microcosm: could not write " << boost::algorithm::join(unwritable, ", ")
              << std::endl;
    return kFilesNotWritten;
  }
  if (report.outcome == RunReport::Outcome::kStoppedOnWarning) {
    std::cerr << "microcosm: --strict: " << report.describe() << std::endl;
    return kWarningsInStrictMode;
  }
  if (strict && report.warnings > 0) return kWarningsInStrictMode;
  return 0;
}

// Writes `text` line by line, each led by `label`, so that a message of several lines stays
// attributed to its script.
void printLabelled(std::ostream& out, const std::string& label, const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) out << label << line << '\n';
}

// Reads the script as a run would without running it; the exit status says what it found.
// `label` leads every line it prints (empty when one script is checked).
int checkScript(const std::filesystem::path& scriptPath, const std::string& label) {
  std::ostringstream construction;
  std::streambuf* terminal = std::cerr.rdbuf(construction.rdbuf());
  MiraProcessor check(nullptr, nullptr, nullptr);
  std::ostringstream messages;
  std::cerr.rdbuf(messages.rdbuf());
  check.setCheckOnly(true);
  try {
    check.processFileScript(scriptPath.string());
  } catch (...) {
    // The error is one of the report's problem lines.
  }
  std::cerr.rdbuf(terminal);
  printLabelled(std::cerr, label, messages.str());
  const RunReport& report = check.getReport();
  for (const std::string& problem : report.problems) printLabelled(std::cout, label, problem);
  std::cout.flush();
  std::cerr << "microcosm --check: " << label << counted(report.problems.size(), "warning")
            << std::endl;
  if (report.outcome == RunReport::Outcome::kNoDeclare ||
      report.outcome == RunReport::Outcome::kNoEndDeclare) {
    std::cerr << "microcosm --check: " << label << report.describe() << std::endl;
    return kRunFailed;
  }
  return report.problems.empty() ? 0 : kWarningsInStrictMode;
}

// The gravest of two check statuses: a script without a complete declaration section, then
// warnings.
int graver(int one, int other) {
  for (const int status : {kRunFailed, kWarningsInStrictMode}) {
    if (one == status || other == status) return status;
  }
  return 0;
}

// Checks every script as if it were the only one: each starts from the process-wide state of
// the first (settings, registries), whatever the declarations of the scripts before it changed.
// Each line starts with the script's name as given; the status is the gravest of the checks'.
int checkScripts(const std::vector<std::filesystem::path>& scriptPaths,
                 const std::vector<std::string>& names) {
  if (scriptPaths.size() == 1) return checkScript(scriptPaths.front(), "");
  const SettingsSnapshot start;
  int status = 0;
  for (std::size_t k = 0; k < scriptPaths.size(); ++k) {
    start.restore();
    status = graver(status, checkScript(scriptPaths[k], names[k] + ": "));
  }
  return status;
}

// A missing result folder is created with its parents; a path that is there and is not a folder
// is refused by name.
std::string refuseNonFolder(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
    return "\"" + path + "\" exists and is not a folder";
  }
  return "";
}

// The first SIGINT or SIGTERM asks the run to stop after its current iteration; a second one
// ends the process at once.
MiraProcessor::InterruptFlag stopSignal{0};

// Ends the process as the signal itself would: the signal, blocked while its handler runs, is
// raised again with its default action and ends the process once the handler returns. Windows'
// C library ends a process on SIGINT with status 3, which is the runner's "file not written":
// there the runner exits with 128 + signal, as after the first signal.
void endAtOnce(int signal) {
#if defined(_WIN32)
  _exit(128 + signal);
#else
  std::signal(signal, SIG_DFL);
  std::raise(signal);
#endif
}

extern "C" void onStopSignal(int signal) {
  if (stopSignal.load() != 0) {
    endAtOnce(signal);
    return;
  }
  stopSignal.store(signal);
  static const char kStopping[] =
      "\nmicrocosm: stopping after the current iteration (Ctrl-C again to stop at once)\n";
  // write() is safe in a signal handler; the message is best effort.
  [[maybe_unused]] const auto written = write(STDERR_FILENO, kStopping, sizeof kStopping - 1);
}

void stopOnSignals(MiraProcessor& run) {
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
  run.setInterruptFlag(&stopSignal);
}

// Whole numbers from `least` up to the largest a long holds, written in decimal digits.
CLI::Validator integerOfAtLeast(long least) {
  const std::string kind = least == 0 ? "a non-negative integer" : "an integer of at least " +
                                                                      std::to_string(least);
  return CLI::Validator(
      [least, kind](std::string& text) -> std::string {
        long value = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        if (error == std::errc::result_out_of_range) return "\"" + text + "\" is too large";
        if (text.empty() || error != std::errc() || stop != end || value < least) {
          return "\"" + text + "\" is not " + kind;
        }
        return "";
      },
      least == 0 ? "NONNEGATIVE" : "INTEGER");
}

// Why the folder has no checkpoint to go on from; a completed run removes its checkpoint.
std::string noCheckpointReason(const std::string& where) {
  const std::optional<RunManifestRecord> record = RunManifestRecord::read(".");
  if (record && record->status == RunReport::statusText(RunReport::Outcome::kCompleted)) {
    return "the run in " + std::filesystem::current_path().string() +
           " completed (run.json says so), so there is nothing to go on with; to run its "
           "script again, run it without --resume";
  }
  if (!std::filesystem::exists(where)) {
    return where + " does not exist (a run writes it with --checkpoint-every, --stop-after or "
                   "--stop-after-time)";
  }
  return where + " cannot be read";
}

// False when the working directory's checkpoint cannot be read.
bool readCheckpoint(std::string& bytes) {
  std::ifstream in(MiraProcessorTextOut::kCheckpointFile, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"microcosm: simulates a community of microbial populations in a chemostat.",
               "microcosm"};
  app.footer([] { return kScriptHelp + strategyHelp(); });
  // The same options everywhere: on Windows too, "/path/script.txt" is a path, not an option.
  app.allow_windows_style_options(false);
  std::string directory = ".";
  bool strict = false;
  bool check = false;
  std::vector<std::string> scripts;
  app.add_option("-C,--directory", directory,
                 "Working directory of the run (result files); created when missing")
      ->check(refuseNonFolder);
  app.add_flag("--strict", strict,
               "Stop at the first warning (after the declarations or the command that warned) "
               "and exit with status 4; the files are complete up to there");
  app.add_flag("--check", check,
               "Read the script as a run would, iterate nothing, write nothing; list the "
               "warnings (exit 0 clean, 4 warnings, 1 no complete declaration section). Several "
               "scripts are checked each on its own, every line led by the script's name");
  app.add_option("script", scripts,
                 "Script file to run (with --check, one or more to check; with --resume, instead "
                 "of the one the checkpoint names)")
      ->check(CLI::ExistingFile);
  MiraProcessorTextOut::CheckpointOptions checkpoints;
  std::string resumeDirectory;
  std::string stopAfterTime;
  app.add_option("--checkpoint-every", checkpoints.every,
                 "Write checkpoint.mcp every N iterations and when the run is interrupted")
      ->check(CLI::PositiveNumber);
  app.add_option("--resume", resumeDirectory,
                 "Go on with the run of DIR from its checkpoint.mcp (its output options, "
                 "--sizes-at and --invasion-window; --strict and --checkpoint-every apply unless "
                 "given again)")
      ->check(CLI::ExistingDirectory);
  app.add_option("--stop-after", checkpoints.stopAfter,
                 "Stop after iteration N in all, checkpoint written (exit status 5)")
      ->check(CLI::PositiveNumber);
  app.add_option("--stop-after-time", stopAfterTime,
                 "Stop after the iteration in progress once this wall time has passed (5400, "
                 "5400s, 90m, 1h30m, 2h, 1h30m15s), checkpoint written (exit status 5)")
      ->check(CLI::Validator(
          [](std::string& text) {
            return WallDuration::parse(text)
                       ? std::string()
                       : "\"" + text + "\" is not a duration: write " + WallDuration::kForms;
          },
          "DURATION"));
  app.add_option("--threads", numberOfCores,
                 "Threads for the growth step of the populations (0: every core)")
      ->check(CLI::NonNegativeNumber)
      ->default_str("0");
  MiraProcessorTextOut::OutputOptions output;
  // The runner reads nothing back but the files.
  output.boundedMemory = true;
  bool noSpectra = false;
  app.add_option("--every", output.every,
                 "popSize.txt, dump.substr.txt and the spectra files record every N-th iteration "
                 "and the last one")
      ->check(CLI::PositiveNumber)
      ->default_str("1");
  app.add_flag("--no-spectra", noSpectra, "Write no spectra.pop<k>.txt files");
  app.add_flag("--stop-when-extinct", output.stopWhenExtinct,
               "End the run (said in log.txt) once no cell population is at or above the minimal "
               "size");
  std::vector<long> sizesAt;
  app.add_option("--sizes-at", sizesAt,
                 "run.json's sizes_at keeps the exact population sizes at the end of these "
                 "iterations (0: after the declarations), whatever --every is; repeatable, "
                 "I[,I...]")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->check(integerOfAtLeast(0));
  long invasionWindow = RunRecords::kDefaultInvasionWindow;
  app.add_option("--invasion-window", invasionWindow,
                 "events.csv's growth_rate of a cell addition at iteration t: ln(N(t+W)/N(t))/W, "
                 "N the size of the population that took the cells")
      ->check(integerOfAtLeast(1))
      ->default_str(std::to_string(RunRecords::kDefaultInvasionWindow));
  CLI11_PARSE(app, argc, argv);
  output.spectra = !noSpectra;
  if (scripts.empty() && resumeDirectory.empty()) {
    return app.exit(CLI::RequiredError("script (or --resume DIR)"));
  }
  if (!check && scripts.size() > 1) {
    return app.exit(
        CLI::ValidationError("script", "a run takes one script (--check takes several)"));
  }
  if (!stopAfterTime.empty()) checkpoints.stopAfterTime = *WallDuration::parse(stopAfterTime);

  std::vector<std::filesystem::path> scriptPaths;
  for (const std::string& script : scripts) {
    scriptPaths.push_back(std::filesystem::absolute(script));
  }
  if (check) {
    if (scriptPaths.empty()) return app.exit(CLI::RequiredError("script"));
    // The plug-ins a run would load are those below its folder; a check creates no folder.
    if (std::filesystem::is_directory(directory)) std::filesystem::current_path(directory);
    return checkScripts(scriptPaths, scripts);
  }
  std::filesystem::path scriptPath = scriptPaths.empty() ? "" : scriptPaths.front();
  if (!resumeDirectory.empty()) directory = resumeDirectory;
  std::filesystem::create_directories(directory);
  std::filesystem::current_path(directory);
  std::string checkpoint;
  if (!resumeDirectory.empty()) {
    const std::string where = (std::filesystem::current_path() / "checkpoint.mcp").string();
    if (!readCheckpoint(checkpoint)) {
      std::cerr << "microcosm: cannot resume: " << noCheckpointReason(where) << std::endl;
      return kRunFailed;
    }
    try {
      if (scriptPath.empty()) scriptPath = MiraProcessor::checkpointScriptPath(checkpoint);
    } catch (const CheckpointError& error) {
      std::cerr << "microcosm: cannot resume from " << where << ": " << error.what() << std::endl;
      return kRunFailed;
    }
    if (!std::filesystem::is_regular_file(scriptPath)) {
      std::cerr << "microcosm: cannot resume: the script " << scriptPath.string()
                << " is missing (give it after the options)" << std::endl;
      return kRunFailed;
    }
  }
  // A continuation keeps the run's own strict mode and checkpoint interval unless given again.
  MiraProcessorTextOut::Continuation overrides;
  if (app.count("--strict") > 0) overrides.strict = strict;
  if (app.count("--checkpoint-every") > 0) overrides.checkpointEvery = checkpoints.every;
  std::unique_ptr<MiraProcessorTextOut> run = quietlyConstructedProcessor();
  run->setOutputOptions(output);
  run->setStopOnWarning(strict);
  run->setCheckpointOptions(checkpoints);
  run->setSizesAtIterations(sizesAt);
  run->setInvasionWindow(invasionWindow);
  RunManifest manifest(scriptPath.u8string(), RunManifest::optionsOf(*run));
  manifest.start();
  // The start is written for whoever watches the folder; the end decides the exit status. A
  // refused checkpoint leaves the folder as it was, run.json included; an accepted one makes the
  // run "running" again, with the options it goes on with.
  overrides.accepted = [&manifest, &run] { manifest.restart(*run, kManifestFile); };
  if (resumeDirectory.empty()) manifest.write(kManifestFile);
  stopOnSignals(*run);
  if (isatty(fileno(stderr))) {
    MiraProcessor& processor = *run;
    run->setProgressListener(
        [&processor](long done, long asked) { showProgress(processor, done, asked); });
  }
  try {
    if (resumeDirectory.empty()) {
      run->processFileScript(scriptPath.string());
    } else {
      run->resumeFileScript(scriptPath.string(), checkpoint, overrides);
    }
  } catch (const CheckpointError& error) {
    std::cerr << "microcosm: cannot resume from "
              << (std::filesystem::current_path() / "checkpoint.mcp").string() << ": "
              << error.what() << std::endl;
    return kRunFailed;
  } catch (...) {
    // The report says why the run stopped; the processor has written its files.
  }
  const RunReport& report = run->getReport();
  // A resumed run records with the options of its checkpoint, as given again.
  strict = run->strictMode();
  manifest.finish(*run);
  const bool manifestWritten = manifest.write(kManifestFile);
  const bool interrupted = report.outcome == RunReport::Outcome::kInterrupted;
  const bool stopped = report.outcome == RunReport::Outcome::kStoppedOnWarning;
  if (report.outcome != RunReport::Outcome::kCompleted && !interrupted && !stopped) {
    if (report.logWritten) showWarnings(report, "log.txt");
    std::cerr << "microcosm: " << report.describe() << logHint(report) << std::endl;
    return kRunFailed;
  }
  printSummary(*run, std::filesystem::current_path().string());
  std::cout.flush();
  showWarnings(report, "log.txt");
  if (interrupted && stopSignal.load() == 0) {
    std::cerr << "microcosm: the run stopped at iteration " << report.interruptedAt << " by "
              << run->stopReason() << "; go on with: microcosm --resume "
              << std::filesystem::current_path().string() << std::endl;
    const int status = statusOf(report, false, manifestWritten);
    return status == kFilesNotWritten ? status : kStoppedAtLimit;
  }
  if (interrupted) {
    std::cerr << "microcosm: " << report.describe() << std::endl;
    return 128 + stopSignal.load();  // 130 for SIGINT, 143 for SIGTERM, as a shell reports them
  }
  return statusOf(report, strict, manifestWritten);
}
