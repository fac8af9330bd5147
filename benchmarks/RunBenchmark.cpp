// Whole runs of the large polymorphic community (8 populations of 144 genotypes and a phage)
// through the text-output processor, and the parsing of its declaration section. The result
// files go to a fresh temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/MiraProcessorTextOut.h"
#include "control/Settings.h"

namespace {

constexpr int kIterations = 100;

// The script's lines up to END DECLARE, followed by `commands`.
std::vector<std::string> communityScript(const std::vector<std::string>& commands) {
  std::ifstream in(LARGE_COMMUNITY_SCRIPT);
  if (!in) throw std::runtime_error("cannot read " LARGE_COMMUNITY_SCRIPT);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    if (line == "END DECLARE") break;
  }
  lines.insert(lines.end(), commands.begin(), commands.end());
  return lines;
}

void enterScratchFolder() {
  static const bool entered = [] {
    char folder[] = "/tmp/microcosm_benchmark_XXXXXX";
    return mkdtemp(folder) != nullptr && chdir(folder) == 0;
  }();
  if (!entered) throw std::runtime_error("no temporary folder for the result files");
}

void runScript(benchmark::State& state, const std::vector<std::string>& script) {
  enterScratchFolder();
  for (auto _ : state) {
    Settings::DUMP_SUBSTR.clear();  // kept across the runs of a process
    MiraProcessorTextOut run(nullptr, nullptr, nullptr);
    run.processScript(script);
    benchmark::DoNotOptimize(run.getIteration());
  }
}

// kIterations iterations per run on state.range(0) threads; items are iterations.
void BM_CommunityRun(benchmark::State& state) {
  numberOfCores = static_cast<int>(state.range(0));
  runScript(state, communityScript({"ITERATE = " + std::to_string(kIterations)}));
  numberOfCores = 0;
  state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_CommunityRun)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScriptParsing(benchmark::State& state) { runScript(state, communityScript({})); }
BENCHMARK(BM_ScriptParsing)->Unit(benchmark::kMicrosecond);

}  // namespace
