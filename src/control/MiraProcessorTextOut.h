#pragma once

#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "control/MiraProcessor.h"
#include "control/SpectraFiles.h"

// A processor that also leaves the run's full record as text files in the working directory:
// besides popSize.txt, log.txt and popCodes.txt, spectra.pop<k>.txt per population (its gene
// map at every iteration, written as the run goes) and, after the script, dump.txt,
// dump.substr.txt and events.txt. The files are completed even when the run failed or the
// script had no DECLARE line.
class MICROCOSM_EXPORT MiraProcessorTextOut : public MiraProcessor {
 public:
  MiraProcessorTextOut(Table* capturedNS, Table* capturedSS, Table* synthesized);

  using MiraProcessor::processScript;
  void processScript() override;
  void initialization() override;
  void directProcess(int n) override;
  void stochasticProcess(int n) override;

  // One per population, in set order.
  std::size_t spectraFileCount() const { return spectra.size(); }

 private:
  void recordSpectra();
  void writeResultFiles();

  SpectraFiles spectra;
};
