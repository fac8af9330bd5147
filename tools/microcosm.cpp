// microcosm: runs a simulation script.
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>
#include <boost/filesystem.hpp>

#include "control/MiraProcessor.h"

namespace {

const char* const kScriptHelp = R"(A script is a text file of KEY = VALUE lines (keys in any case):
  - lines before DECLARE are ignored;
  - DECLARE ... END DECLARE holds parameters, substrates and populations
    (NONSPECIFIC, SPECIFIC, VOLUME, SUBSTRATES_NS, SUBSTRATES_SS, FLOW, COMSUB, ...);
  - every line after END DECLARE is a command (ITERATE = n, S_ITERATE = n, SET_NS = s:c, ...).
Lines starting with '/' are comments. Region lines may carry trailing blanks and CR LF line ends.
Messages name lines by their zero-based index among the kept lines of the script (lines
shorter than 3 characters are dropped when a file is read).
Example scripts are in the examples/ folder of the source tree.)";

// Reports what the processor understood of a script's declarations and commands.
class ScriptSummary : public MiraProcessor {
 public:
  ScriptSummary() : MiraProcessor(0) {}

  void initialization() override {
    MiraProcessor::initialization();
    initialised = true;
    std::cout << "Substrates: " << substrates.nsNumber << " nonspecific, " << substrates.ssNumber
              << " specific, volume " << substrates.volume << ", flow " << flow << '\n';
    for (int k = 0; k < substrates.nsNumber; ++k) {
      std::cout << "  " << substrates.nsNames[k] << ": " << substrates.nsConcentrations[k]
                << " (inflow " << nsInflowConcentrations.at(k) << ")\n";
    }
    for (int k = 0; k < substrates.ssNumber; ++k) {
      std::cout << "  " << substrates.ssNames[k] << ": " << substrates.ssConcentrations[k] << '\n';
    }
  }
  void directProcess(int n) override { deterministic += n > 0 ? n : 0; }
  void stochasticProcess(int n) override { stochastic += n > 0 ? n : 0; }

  bool initialised = false;
  long deterministic = 0;
  long stochastic = 0;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"microcosm: simulates a community of microbial populations in a chemostat.",
               "microcosm"};
  app.footer(kScriptHelp);
  std::string directory = ".";
  std::string script;
  app.add_option("-C,--directory", directory, "Working directory of the run")
      ->check(CLI::ExistingDirectory);
  app.add_option("script", script, "Script file to run")->required()->check(CLI::ExistingFile);
  CLI11_PARSE(app, argc, argv);

  boost::filesystem::path scriptPath = boost::filesystem::absolute(script);
  boost::filesystem::current_path(directory);
  ScriptSummary run;
  run.processFileScript(scriptPath.string());
  if (!run.initialised) {
    std::cout << "The script has no complete declaration section (DECLARE ... END DECLARE).\n";
    return 1;
  }
  std::cout << "Commands ask for " << run.deterministic << " deterministic and " << run.stochastic
            << " stochastic iterations.\n";
  return 0;
}
