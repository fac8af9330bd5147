// microcosm: runs a simulation script and leaves its result files in a working directory.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>
#include <boost/filesystem.hpp>

#include "control/MiraProcessorTextOut.h"
#include "control/Settings.h"
#include "populations/PolymorphPopulation.h"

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
Example scripts are in the examples/ folder of the source tree.)";

const char* const kResultFiles[] = {"popSize.txt", "log.txt",         "popCodes.txt",
                                    "events.txt",  "dump.substr.txt", "dump.txt"};

// Progress goes to the terminal through the C stream, which the run does not redirect.
void showProgress(const MiraProcessor& run, long done, long asked) {
  const long step = asked > 100 ? asked / 100 : 1;
  if (done % step != 0 && done != asked) return;
  std::fprintf(stderr, "\r  %ld/%ld iterations (iteration %ld), %zu populations   ", done, asked,
               run.getIteration(), run.getPopulationSet().size());
  if (done == asked) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

void printSummary(const MiraProcessorTextOut& run, const std::string& directory) {
  const PopulationSet populations = run.getPopulationSet();
  std::cout << "Ran " << run.getIteration() << " iterations with " << populations.size()
            << " populations. Final sizes:";
  for (std::size_t k = 0; k < populations.size(); ++k) {
    std::cout << (k == 0 ? " " : ", ") << "P" << k + 1 << " " << populations.populations[k]->size;
  }
  std::cout << ".\nWritten to " << directory << ":";
  for (const char* file : kResultFiles) std::cout << " " << file;
  std::cout << " and " << run.spectraLines.size() << " spectra.pop<k>.txt files.\n";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"microcosm: simulates a community of microbial populations in a chemostat.",
               "microcosm"};
  app.footer(kScriptHelp);
  std::string directory = ".";
  std::string script;
  app.add_option("-C,--directory", directory, "Working directory of the run (result files)")
      ->check(CLI::ExistingDirectory);
  app.add_option("script", script, "Script file to run")->required()->check(CLI::ExistingFile);
  app.add_option("--threads", numberOfCores,
                 "Threads for the growth step of the populations (0: every core)")
      ->check(CLI::NonNegativeNumber)
      ->default_str("0");
  CLI11_PARSE(app, argc, argv);

  const boost::filesystem::path scriptPath = boost::filesystem::absolute(script);
  boost::filesystem::current_path(directory);
  MiraProcessorTextOut run(nullptr, nullptr, nullptr);
  if (isatty(fileno(stderr))) {
    run.setProgressListener([&run](long done, long asked) { showProgress(run, done, asked); });
  }
  try {
    run.processFileScript(scriptPath.string());
  } catch (const std::exception& error) {
    std::cerr << "microcosm: the run failed: " << error.what() << " (see log.txt)" << std::endl;
    return 1;
  }
  if (run.getHistory().popSizesLog.empty()) {
    std::cerr << "microcosm: the script has no complete declaration section (DECLARE ... END "
                 "DECLARE); see log.txt"
              << std::endl;
    return 1;
  }
  printSummary(run, boost::filesystem::current_path().string());
  return 0;
}
