// microcosm: runs a simulation script and leaves its result files in a working directory.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <boost/algorithm/string/join.hpp>

#include "control/MiraProcessorTextOut.h"
#include "control/Settings.h"
#include "populations/PolymorphPopulation.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"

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
Lines starting with '/' are comments. Region and block end lines may carry trailing blanks,
and files with CR LF line ends are read as meant.
Messages in log.txt name lines by their zero-based index among the kept lines of the script
(lines shorter than 3 characters are dropped when a file is read).
Results: popSize.txt, log.txt, popCodes.txt, events.txt, dump.txt, dump.substr.txt and
spectra.pop<k>.txt per population, in the working directory.
Example scripts are in the examples/ folder of the source tree.
Exit status: 0 success; 1 the run failed or the script has no complete declaration section;
3 a result file could not be written; 4 --strict and log.txt holds a warning; 130 or 143
after Ctrl-C (SIGINT) or SIGTERM: the run stops after its current iteration with every file
complete up to it (a second Ctrl-C ends at once); 5 the run stopped at --stop-after or
--stop-after-time with its checkpoint written.
Checkpoints: --checkpoint-every N writes checkpoint.mcp into the working directory every N
iterations and when the run is interrupted or stopped; microcosm --resume DIR goes on with the
run of DIR from it, and its result files end as those of a run that never stopped.)";

const char* const kResultFiles[] = {"popSize.txt", "log.txt",         "popCodes.txt",
                                    "events.txt",  "dump.substr.txt", "dump.txt"};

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

std::string logHint(const RunReport& report) { return report.logWritten ? " (see log.txt)" : ""; }

// The exit status of a run that ran its commands: files first, then warnings.
int statusOf(const RunReport& report, bool strict) {
  if (!report.unwritableFiles.empty()) {
    std::cerr << "microcosm: could not write "
              << boost::algorithm::join(report.unwritableFiles, ", ") << std::endl;
    return kFilesNotWritten;
  }
  if (strict && report.warnings > 0) {
    std::cerr << "microcosm: --strict: log.txt holds " << counted(report.warnings, "warning")
              << std::endl;
    return kWarningsInStrictMode;
  }
  return 0;
}

// The first SIGINT or SIGTERM asks the run to stop after its current iteration; a second one
// ends the process at once.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) {
  if (stopSignal != 0) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  stopSignal = signal;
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

// "3h30m", "90s", "45m", "2h" or plain seconds; nullopt for anything else.
std::optional<std::chrono::seconds> parseDuration(const std::string& text) {
  constexpr long long kMaxSeconds = 100LL * 365 * 24 * 3600;
  long long total = 0;
  long long number = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      number = (number < 0 ? 0 : number) * 10 + (c - '0');
      if (number > kMaxSeconds) return std::nullopt;
      continue;
    }
    const long long unit = c == 'h' ? 3600 : c == 'm' ? 60 : c == 's' ? 1 : 0;
    if (unit == 0 || number < 0) return std::nullopt;
    total += number * unit;
    number = -1;
    if (total > kMaxSeconds) return std::nullopt;
  }
  if (number >= 0) total += number;
  if (text.empty() || total <= 0) return std::nullopt;
  return std::chrono::seconds(total);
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
  std::string script;
  bool strict = false;
  app.add_option("-C,--directory", directory, "Working directory of the run (result files)")
      ->check(CLI::ExistingDirectory);
  app.add_flag("--strict", strict,
               "Exit with status 4 when log.txt holds any warning (the files are still written)");
  app.add_option("script", script, "Script file to run (with --resume: instead of the one the "
                                    "checkpoint names)")
      ->check(CLI::ExistingFile);
  MiraProcessorTextOut::CheckpointOptions checkpoints;
  std::string resumeDirectory;
  std::string stopAfterTime;
  app.add_option("--checkpoint-every", checkpoints.every,
                 "Write checkpoint.mcp every N iterations and when the run is interrupted")
      ->check(CLI::PositiveNumber);
  app.add_option("--resume", resumeDirectory,
                 "Go on with the run of DIR from its checkpoint.mcp (its output options apply)")
      ->check(CLI::ExistingDirectory);
  app.add_option("--stop-after", checkpoints.stopAfter,
                 "Stop after iteration N in all, checkpoint written (exit status 5)")
      ->check(CLI::PositiveNumber);
  app.add_option("--stop-after-time", stopAfterTime,
                 "Stop after the iteration in progress once this wall time has passed (3h30m, "
                 "45m, 90s), checkpoint written (exit status 5)")
      ->check(CLI::Validator(
          [](std::string& text) {
            return parseDuration(text) ? std::string()
                                       : "\"" + text + "\" is not a duration such as 3h30m, 45m or 90s";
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
  CLI11_PARSE(app, argc, argv);
  output.spectra = !noSpectra;
  if (script.empty() && resumeDirectory.empty()) {
    return app.exit(CLI::RequiredError("script (or --resume DIR)"));
  }
  if (!stopAfterTime.empty()) checkpoints.stopAfterTime = *parseDuration(stopAfterTime);

  std::filesystem::path scriptPath = script.empty() ? "" : std::filesystem::absolute(script);
  if (!resumeDirectory.empty()) directory = resumeDirectory;
  std::filesystem::current_path(directory);
  std::string checkpoint;
  if (!resumeDirectory.empty()) {
    const std::string where = (std::filesystem::current_path() / "checkpoint.mcp").string();
    if (!readCheckpoint(checkpoint)) {
      std::cerr << "microcosm: cannot resume: " << where << " cannot be read" << std::endl;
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
  std::unique_ptr<MiraProcessorTextOut> run = quietlyConstructedProcessor();
  run->setOutputOptions(output);
  run->setCheckpointOptions(checkpoints);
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
      run->resumeFileScript(scriptPath.string(), checkpoint);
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
  const bool interrupted = report.outcome == RunReport::Outcome::kInterrupted;
  if (report.outcome != RunReport::Outcome::kCompleted && !interrupted) {
    std::cerr << "microcosm: " << report.describe() << logHint(report) << std::endl;
    return kRunFailed;
  }
  printSummary(*run, std::filesystem::current_path().string());
  if (interrupted && stopSignal == 0) {
    std::cerr << "microcosm: the run stopped at iteration " << report.interruptedAt << " by "
              << run->stopReason() << "; go on with: microcosm --resume "
              << std::filesystem::current_path().string() << std::endl;
    const int status = statusOf(report, false);
    return status == kFilesNotWritten ? status : kStoppedAtLimit;
  }
  if (interrupted) {
    std::cerr << "microcosm: " << report.describe() << std::endl;
    return 128 + stopSignal;  // 130 for SIGINT, 143 for SIGTERM, as a shell reports them
  }
  return statusOf(report, strict);
}
