#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
// so that the caller learns which one the run used.
class RecordingProcessor : public MiraProcessorTextOut {
 public:
  // Plug-ins are looked for below `folder`, and the run's files go there.
  RecordingProcessor(std::optional<unsigned int> seed, const std::filesystem::path& folder);

  using MiraProcessorTextOut::processScript;
  void initialization() override;
  void directProcess(int n) override;

  const SpectraRecord& spectra() const { return spectra_; }
  // Empty when the run never finished its declarations.
  std::optional<unsigned int> usedSeed() const { return usedSeed_; }
  // The text of popCodes.txt.
  std::string populationCodes() const;

 private:
  void recordSpectra();

  std::optional<unsigned int> requestedSeed_;
  std::optional<unsigned int> usedSeed_;
  SpectraRecord spectra_;
};
