#pragma once

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProblemWatch.h"
#include "control/MiraProcessorTextOut.h"

// Allele spectra of every population at every recorded time point, one entry per allele.
struct SpectraRecord {
  std::vector<long> timePoint;
  std::vector<int> population;
  std::vector<int> geneType;
  std::vector<int> geneNumber;
  std::vector<double> allele;
  std::vector<double> frequency;
};

// A text-output processor that also keeps the spectra as numbers (the files hold them with 6
// digits) and fixes the seed of the run: the one asked for, else the script's, else the clock's,
// so that the caller learns which one the run used. A strict run sets its stop flag at the first
// problem line: before the first iteration for a problem of the declarations, else right after
// the command that caused it.
class RecordingProcessor : public MiraProcessorTextOut {
 public:
  // `strictStop`: set to `strictValue` at the first problem line; null for a lenient run.
  RecordingProcessor(std::optional<unsigned int> seed, volatile std::sig_atomic_t* strictStop,
                     std::sig_atomic_t strictValue);

  using MiraProcessorTextOut::processScript;
  void processScript() override;
  void initialization() override;
  void directProcess(int n) override;

  const SpectraRecord& spectra() const { return spectra_; }
  // Empty when the run never finished its declarations.
  std::optional<unsigned int> usedSeed() const { return usedSeed_; }
  // The text of popCodes.txt.
  std::string populationCodes() const;

 private:
  void recordSpectra();
  void watchForProblems();

  std::optional<unsigned int> requestedSeed_;
  std::optional<unsigned int> usedSeed_;
  SpectraRecord spectra_;
  volatile std::sig_atomic_t* strictStop_;
  std::sig_atomic_t strictValue_;
  std::unique_ptr<ProblemWatch> problemWatch_;
};
