// microcosm_sum_accuracy: how far the sums of the growth step are from the exact sums.
//
// Usage: microcosm_sum_accuracy [--iterations N] SCRIPT...
//
// Runs every script through the text-output processor (result files in a temporary folder,
// removed afterwards; at most N iterations when given) and records, in every growth step of
// every cell population, each genotype's result as the processor rounds it to float. Each
// population's increaser is wrapped by one that forwards to it and records the result and the
// genotype's allele values; the processor calls it for every genotype
// (callIncreaserPerGenotype, the same bits as the per-allele terms). Populations that appear
// during the run are wrapped before their first step.
//
// After each iteration, for every step recorded, the same results are summed three ways:
//  - exactly: long double sums with a compensation term (the results are non-negative floats,
//    so these are exact to about 1e-19, far below the errors measured);
//  - one after another: the order used before the blocked sums, genotype after genotype in
//    double for the total and each allele's cells, in float for each allele's rounded cells;
//  - blocked: GenotypeSums, the processor's own order. The replayed allele sums must equal the
//    processor's alleleCells bit for bit, and the rounded sums divided by the replayed total
//    must give the genes' allele concentrations bit for bit, or the tool stops: what it reports
//    as blocked is what the run produced. (Infected populations may take in newly infected cells
//    later in the iteration, which changes their concentrations: theirs are not compared.)
// For each script it prints the largest relative error |sum - exact| / exact over all steps of
// four quantities: the total (the new population size), each allele's cells in double and in
// float, and each allele's share (the float concentration, against exact allele sum / exact
// total). Alleles without cells (exact sum 0, so every sum 0) and steps that leave the population
// below the minimal size (its shares are not stored) are left out.
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "control/MiraProcessorTextOut.h"
#include "control/Settings.h"
#include "control/SettingsSnapshot.h"
#include "populations/GenotypeSums.h"
#include "populations/InfectedPolymorphPopulation.h"
#include "populations/PolymorphPopulation.h"
#include "populations/PolymorphPopulationProcessor.h"
#include "strategies/trophic/Increaser.h"

namespace {

// Neumaier's compensated sum.
class ExactSum {
 public:
  void add(long double x) {
    const long double next = sum_ + x;
    compensation_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - next) + x : (x - next) + sum_;
    sum_ = next;
  }
  long double value() const { return sum_ + compensation_; }

 private:
  long double sum_ = 0;
  long double compensation_ = 0;
};

// The utilisation genes in genotype order: the N genes, then the S genes.
std::vector<GeneticSpectrumVector> utilisationGenes(const PolymorphPopulation& population) {
  std::vector<GeneticSpectrumVector> genes = population.genome.genesN;
  genes.insert(genes.end(), population.genome.genesS.begin(), population.genome.genesS.end());
  return genes;
}

// What one population's increaser was asked since the last look.
struct Recording {
  std::unique_ptr<Increaser> original;
  const PolymorphPopulationProcessor* processor = nullptr;
  std::vector<GeneticSpectrumVector> genes;  // as the step began
  std::vector<float> results;  // per genotype, in the processor's order
  std::vector<float> alleles;  // per genotype, its allele value of every utilisation gene
};

// Forwards to the population's increaser and records what it gives. It keeps nothing that needs
// destroying: the processor deletes it through Increaser*, which has no virtual destructor.
class RecordingIncreaser : public Increaser {
 public:
  explicit RecordingIncreaser(Recording& recording) : recording_(recording) {}

  double calculate(double genotypeSize, int nsGeneCount, int ssGeneCount, int prodGeneCount,
                   const std::vector<float>& genotypeAlleles, const std::vector<int>& geneSubstrates,
                   const std::vector<double>& nsCaptured, const std::vector<double>& ssCaptured,
                   float deathRate, float flow, double populationSize) override {
    // The genome stays as it is during the step, but not always until the iteration's end:
    // infection merges newly infected cells into infected populations.
    if (recording_.results.empty()) {
      recording_.genes = utilisationGenes(*recording_.processor->population);
    }
    const double result = recording_.original->calculate(
        genotypeSize, nsGeneCount, ssGeneCount, prodGeneCount, genotypeAlleles, geneSubstrates,
        nsCaptured, ssCaptured, deathRate, flow, populationSize);
    recording_.results.push_back(static_cast<float>(result));
    recording_.alleles.insert(recording_.alleles.end(), genotypeAlleles.begin(),
                              genotypeAlleles.end());
    return result;
  }

  Recording& recording() const { return recording_; }

 private:
  Recording& recording_;
};

enum Quantity { kTotal, kDoubleCells, kFloatCells, kShare, kQuantities };
const char* const kQuantityNames[kQuantities] = {"total (double)", "allele cells (double)",
                                                 "allele cells (float)", "allele share (float)"};

struct Accuracy {
  // Per quantity, the largest relative error one after another and blocked.
  std::array<std::array<long double, 2>, kQuantities> worst{};
  long steps = 0;
  long iterations = 0;

  void note(Quantity quantity, long double oneAfterAnother, long double blocked,
            long double exact) {
    for (int order = 0; order < 2; ++order) {
      const long double sum = order == 0 ? oneAfterAnother : blocked;
      worst[quantity][order] = std::max(worst[quantity][order], std::fabs(sum - exact) / exact);
    }
  }
};

// One step's sums in the three orders, over the alleles of all genes (flattened).
struct StepSums {
  std::vector<ExactSum> exactCells;
  ExactSum exactTotal;
  std::vector<double> cells;
  std::vector<float> rounded;
  double total = 0;
  GenotypeSums blocked;
};

class StepMeasurement {
 public:
  // Infected populations may have taken in other cells since the step: their concentrations are
  // then no longer the step's, and only their allele cells are compared with the run's.
  StepMeasurement(const PolymorphPopulation& population, const Recording& recording,
                  bool concentrationsKept)
      : population_(population),
        recording_(recording),
        genes_(recording.genes),
        concentrationsKept_(concentrationsKept) {
    for (const GeneticSpectrumVector& gene : genes_) {
      firstAllele_.push_back(alleles_);
      alleles_ += gene.alleleValues.size();
    }
  }

  void measureInto(Accuracy& accuracy) {
    if (genes_.empty()) return;
    sumRows();
    if (sums_.blocked.total() < Settings::POPULATION_MIN_SIZE) return;
    checkBlockedIsTheRun();
    const long double exactTotal = sums_.exactTotal.value();
    accuracy.note(kTotal, sums_.total, sums_.blocked.total(), exactTotal);
    for (std::size_t a = 0; a < alleles_; ++a) {
      const long double exact = sums_.exactCells[a].value();
      if (exact == 0) continue;
      accuracy.note(kDoubleCells, sums_.cells[a], sums_.blocked.cells()[a], exact);
      accuracy.note(kFloatCells, sums_.rounded[a], sums_.blocked.roundedCells()[a], exact);
      accuracy.note(kShare, static_cast<float>(sums_.rounded[a] / sums_.total),
                    blockedShare(a), exact / exactTotal);
    }
    ++accuracy.steps;
  }

 private:
  // Rows are the genotypes that differ in the last gene's allele only; the odometer `chosen`
  // holds the allele of every gene before the last (flattened index).
  void sumRows() {
    const std::size_t last = genes_.size() - 1;
    const std::size_t rowLength = genes_[last].alleleValues.size();
    const std::size_t genotypes = recording_.results.size();
    if (rowLength == 0 || genotypes % rowLength != 0 ||
        recording_.alleles.size() != genotypes * genes_.size()) {
      fail("its genotypes do not match its genome");
    }
    sums_.exactCells.resize(alleles_);
    sums_.cells.assign(alleles_, 0.0);
    sums_.rounded.assign(alleles_, 0.0f);
    sums_.blocked.start(alleles_);
    std::vector<std::size_t> chosen(firstAllele_.begin(), firstAllele_.end() - 1);
    for (std::size_t row = 0; row < genotypes / rowLength; ++row) {
      for (std::size_t i = 0; i < rowLength; ++i) {
        addGenotype(row * rowLength + i, chosen, firstAllele_[last] + i);
      }
      sums_.blocked.addRow(&recording_.results[row * rowLength], rowLength, chosen.data(), last,
                           firstAllele_[last]);
      advance(chosen);
    }
    sums_.blocked.finish();
  }

  void addGenotype(std::size_t genotype, const std::vector<std::size_t>& chosen,
                   std::size_t lastAllele) {
    const float result = recording_.results[genotype];
    sums_.exactTotal.add(result);
    sums_.total += result;
    for (std::size_t g = 0; g < genes_.size(); ++g) {
      const std::size_t allele = g < chosen.size() ? chosen[g] : lastAllele;
      if (recording_.alleles[genotype * genes_.size() + g] !=
          genes_[g].alleleValues[allele - firstAllele_[g]]) {
        fail("its genotypes come in another order than its genome's");
      }
      sums_.exactCells[allele].add(result);
      sums_.cells[allele] += result;
      sums_.rounded[allele] += result;
    }
  }

  // The odometer over the genes before the last.
  void advance(std::vector<std::size_t>& chosen) const {
    for (std::size_t g = chosen.size(); g-- > 0;) {
      if (++chosen[g] < firstAllele_[g] + genes_[g].alleleValues.size()) return;
      chosen[g] = firstAllele_[g];
    }
  }

  float blockedShare(std::size_t allele) const {
    return static_cast<float>(sums_.blocked.roundedCells()[allele] / sums_.blocked.total());
  }

  void checkBlockedIsTheRun() const {
    const std::vector<std::vector<double>>& runCells = population_.processor->alleleCells;
    const std::vector<GeneticSpectrumVector> runGenes = utilisationGenes(population_);
    for (std::size_t a = 0, g = 0; g < genes_.size(); ++g) {
      for (std::size_t i = 0; i < genes_[g].alleleValues.size(); ++i, ++a) {
        if (runCells.at(g).at(i) != sums_.blocked.cells()[a] ||
            (concentrationsKept_ && runGenes.at(g).alleleConcentrations.at(i) != blockedShare(a))) {
          fail("the blocked sums differ from the run's");
        }
      }
    }
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("population " + std::to_string(population_.popNumber + 1) + ": " +
                             what);
  }

  const PolymorphPopulation& population_;
  const Recording& recording_;
  const std::vector<GeneticSpectrumVector>& genes_;
  bool concentrationsKept_;
  std::vector<std::size_t> firstAllele_;
  std::size_t alleles_ = 0;
  StepSums sums_;
};

// A run whose cell populations record their growth steps, measured after every iteration.
class MeasuredRun : public MiraProcessorTextOut {
 public:
  explicit MeasuredRun(const std::filesystem::path& folder)
      : MiraProcessorTextOut(nullptr, nullptr, nullptr, folder) {}

  const Accuracy& accuracy() const { return accuracy_; }

 protected:
  // Stochastic iterations come here one by one, after their mutations and transfers.
  void directProcess(int n) override {
    wrapNewPopulations();
    MiraProcessorTextOut::directProcess(n);
  }

  void iterationCompleted(long done, long asked) override {
    for (PolymorphPopulation* population : populations.populations) {
      Recording* recording = recordingOf(*population);
      if (recording == nullptr || recording->results.empty()) continue;
      const bool infected = dynamic_cast<InfectedPolymorphPopulation*>(population) != nullptr;
      StepMeasurement(*population, *recording, !infected).measureInto(accuracy_);
      recording->results.clear();
      recording->alleles.clear();
    }
    // Populations founded during the iteration (infected cells) grow from the next one on.
    wrapNewPopulations();
    accuracy_.iterations = iteration;
    MiraProcessorTextOut::iterationCompleted(done, asked);
  }

 private:
  static Recording* recordingOf(const PolymorphPopulation& population) {
    if (!population.processor) return nullptr;
    auto* recorder = dynamic_cast<RecordingIncreaser*>(population.processor->increaser.get());
    return recorder == nullptr ? nullptr : &recorder->recording();
  }

  void wrapNewPopulations() {
    for (PolymorphPopulation* population : populations.populations) {
      PolymorphPopulationProcessor* processor = population->processor.get();
      if (processor == nullptr || !processor->increaser ||
          dynamic_cast<RecordingIncreaser*>(processor->increaser.get()) != nullptr) {
        continue;
      }
      recordings_.push_back(std::make_unique<Recording>());
      recordings_.back()->original = std::move(processor->increaser);
      recordings_.back()->processor = processor;
      processor->increaser = std::make_unique<RecordingIncreaser>(*recordings_.back());
      processor->callIncreaserPerGenotype = true;
    }
  }

  std::vector<std::unique_ptr<Recording>> recordings_;
  Accuracy accuracy_;
};

}  // namespace

namespace {

struct Options {
  long iterations = 0;  // 0: as many as the script asks for
  std::vector<std::string> scripts;
};

Options readOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--iterations" && i + 1 < argc) {
      char* end = nullptr;
      options.iterations = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || options.iterations <= 0) {
        throw std::invalid_argument("--iterations: not a positive count: " + std::string(argv[i]));
      }
    } else {
      options.scripts.push_back(argument);
    }
  }
  if (options.scripts.empty()) {
    throw std::invalid_argument("usage: microcosm_sum_accuracy [--iterations N] SCRIPT...");
  }
  return options;
}

// A fresh folder for a run's result files, removed with them.
struct TemporaryFolder {
  TemporaryFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "sum_accuracy_XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path = name;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

  std::filesystem::path path;
};

Accuracy measure(const std::string& script, long iterations) {
  if (!std::filesystem::is_regular_file(script)) throw std::runtime_error("no script " + script);
  SettingsSnapshot::restoreDefaults();
  const TemporaryFolder folder;
  // The processor's construction line is of no interest here.
  std::streambuf* terminal = std::cerr.rdbuf(nullptr);
  MeasuredRun run(folder.path);
  std::cerr.rdbuf(terminal);
  MiraProcessorTextOut::CheckpointOptions limit;
  limit.stopAfter = iterations;
  run.setCheckpointOptions(limit);
  run.processFileScript(script);
  return run.accuracy();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = readOptions(argc, argv);
    std::printf("%-28s %10s %6s  %-22s %18s %10s\n", "community", "iterations", "steps",
                "quantity", "one after another", "blocked");
    for (const std::string& script : options.scripts) {
      const Accuracy accuracy = measure(script, options.iterations);
      const std::string community = std::filesystem::path(script).stem().string();
      for (int q = 0; q < kQuantities; ++q) {
        std::printf("%-28s %10ld %6ld  %-22s %18.3Le %10.3Le\n", community.c_str(),
                    accuracy.iterations, accuracy.steps, kQuantityNames[q], accuracy.worst[q][0],
                    accuracy.worst[q][1]);
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "microcosm_sum_accuracy: " << error.what() << '\n';
    return 1;
  }
}
