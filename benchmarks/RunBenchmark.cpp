// Whole runs of the large polymorphic community (8 populations of 144 genotypes and a phage)
// through the text-output processor, the parsing of its declaration section, and runs of
// communities of many populations. The result files go to a fresh temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FreedMemory.h"
#include "control/MiraProcessorTextOut.h"
#include "control/RunManifest.h"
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

void runScript(benchmark::State& state, const std::vector<std::string>& script,
               const MiraProcessorTextOut::CheckpointOptions& checkpoints = {}) {
  enterScratchFolder();
  for (auto _ : state) {
    Settings::DUMP_SUBSTR.clear();  // kept across the runs of a process
    MiraProcessorTextOut run(nullptr, nullptr, nullptr);
    run.setCheckpointOptions(checkpoints);
    run.processScript(script);
    benchmark::DoNotOptimize(run.getIteration());
  }
}

// The runner's work for `script` in the working directory, its summary on the terminal apart.
void runLikeTheRunner(const std::string& script) {
  Settings::DUMP_SUBSTR.clear();
  MiraProcessorTextOut run(nullptr, nullptr, nullptr);
  MiraProcessorTextOut::OutputOptions output;
  output.boundedMemory = true;
  run.setOutputOptions(output);
  RunManifest manifest(script, RunManifest::optionsOf(run));
  manifest.start();
  manifest.write("run.json");
  run.processFileScript(script);
  manifest.finish(run);
  manifest.write("run.json");
}

// kIterations iterations per run on state.range(0) threads; items are iterations.
void BM_CommunityRun(benchmark::State& state) {
  numberOfCores = static_cast<int>(state.range(0));
  runScript(state, communityScript({"ITERATE = " + std::to_string(kIterations)}));
  numberOfCores = 0;
  state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_CommunityRun)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same run on one thread with a checkpoint after every iteration: its excess over
// BM_CommunityRun/1 is the time of kIterations checkpoints.
void BM_CommunityRunCheckpointed(benchmark::State& state) {
  numberOfCores = 1;
  MiraProcessorTextOut::CheckpointOptions checkpoints;
  checkpoints.every = 1;
  runScript(state, communityScript({"ITERATE = " + std::to_string(kIterations)}), checkpoints);
  numberOfCores = 0;
  state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_CommunityRunCheckpointed)->Unit(benchmark::kMillisecond)->UseRealTime();

// A community of `count` LIEBIG populations of 100 genotypes (two N genes of 10 alleles on their
// own pair of the 31 substrates, and one production gene on a specific substrate, 3 or as many
// as `count` needs), with a flow low enough that every population lives through the run. The
// script benchmarks/many_populations.py writes.
std::vector<std::string> manyPopulationsScript(int count, int iterations) {
  constexpr int kSubstrates = 31;
  constexpr int kPairs = kSubstrates * (kSubstrates - 1) / 2;
  const int products = std::max(3, (count + kPairs - 1) / kPairs);
  std::vector<std::string> lines = {"DECLARE", "NONSPECIFIC = 31",
                                    "SPECIFIC = " + std::to_string(products), "VOLUME = 1",
                                    "FLOW = 0.001", "RANDOM_SEED = 1"};
  std::string stocks = "SUBSTRATES_SS = 0";
  for (int k = 1; k < products; ++k) stocks += ", 0";
  lines.push_back(stocks);
  std::string concentrations = " = 5";
  for (int k = 1; k < kSubstrates; ++k) concentrations += ", 5";
  lines.push_back("SUBSTRATES_NS" + concentrations);
  lines.push_back("COMSUB" + concentrations);
  std::string alleles = "allele_values: 0.5";
  std::string shares = "allele_concentrations: 0.1";
  for (int a = 1; a < 10; ++a) {
    alleles += ", " + std::to_string(0.5 + 0.15 * a);
    shares += ", 0.1";
  }
  int made = 0;
  for (int product = 1; product <= products; ++product) {
    for (int first = 1; first <= kSubstrates; ++first) {
      for (int second = first + 1; second <= kSubstrates && made < count; ++second) {
        ++made;
        for (const std::string& line :
             {"POPULATION = " + std::to_string(made), std::string("SIZE = 1000000"),
              std::string("K_DEATH = 1e-13"), std::string("INCREASER = LIEBIG"),
              "GENE_N = " + std::to_string(first) + "; " + alleles + "; " + shares,
              "GENE_N = " + std::to_string(second) + "; " + alleles + "; " + shares,
              "GENE_P = " + std::to_string(product) + "; allele_values: 1; allele_concentrations: 1",
              std::string("END POP")}) {
          lines.push_back(line);
        }
      }
    }
  }
  lines.push_back("END DECLARE");
  lines.push_back("ITERATE = " + std::to_string(iterations));
  return lines;
}

// state.range(0) populations for 200 iterations on one thread; items are genotype-iterations, so
// that the time per item compares the iterations of communities of different sizes. With as many
// iterations either way, the script handed in as lines and the memory of earlier repetitions
// reused, it leaves out what a population costs once; BM_ManyPopulationsRun counts that too.
void BM_ManyPopulations(benchmark::State& state) {
  constexpr int kManyIterations = 200;
  const int count = static_cast<int>(state.range(0));
  numberOfCores = 1;
  runScript(state, manyPopulationsScript(count, kManyIterations));
  numberOfCores = 0;
  state.SetItemsProcessed(state.iterations() * count * 100 * kManyIterations);
}
BENCHMARK(BM_ManyPopulations)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the runner does with a script file, on one thread: the script, written by
// manyPopulationsScript(state.range(0), state.range(1)), read from its file and run in a fresh
// folder with the runner's output options (every result file, spectra included), run.json written
// when the run starts and when it ends. Between runs, outside the timing, the folder is removed and
// the memory the run freed goes back to the system, so that each run takes its memory afresh as
// a new process does. Items are genotype-iterations: 100 populations for 2000 iterations and 1000
// for 200 compare the cost of many populations with that of many iterations.
void BM_ManyPopulationsRun(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int iterations = static_cast<int>(state.range(1));
  enterScratchFolder();
  const std::filesystem::path base = std::filesystem::current_path();
  const std::string script = (base / "many_populations.txt").string();
  {
    std::ofstream out(script);
    for (const std::string& line : manyPopulationsScript(count, iterations)) out << line << '\n';
  }
  numberOfCores = 1;
  for (auto _ : state) {
    std::filesystem::create_directory(base / "run");
    std::filesystem::current_path(base / "run");
    runLikeTheRunner(script);
    state.PauseTiming();
    std::filesystem::current_path(base);
    std::filesystem::remove_all(base / "run");
    giveFreedMemoryBack();
    state.ResumeTiming();
  }
  numberOfCores = 0;
  state.SetItemsProcessed(state.iterations() * count * 100 * iterations);
}
BENCHMARK(BM_ManyPopulationsRun)
    ->Args({100, 2000})
    ->Args({1000, 200})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ScriptParsing(benchmark::State& state) { runScript(state, communityScript({})); }
BENCHMARK(BM_ScriptParsing)->Unit(benchmark::kMicrosecond);

}  // namespace
