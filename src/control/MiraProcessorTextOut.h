#pragma once

#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "control/MiraProcessor.h"

// A processor that also leaves the run's full record as text files in the working directory:
// besides popSize.txt, log.txt and popCodes.txt, after the script dump.txt, dump.substr.txt,
// events.txt and spectra.pop<k>.txt per population (its gene map at every iteration). The
// files after the script are written even when the run failed or the script had no DECLARE
// line.
class MICROCOSM_EXPORT MiraProcessorTextOut : public MiraProcessor {
 public:
  MiraProcessorTextOut(Table* capturedNS, Table* capturedSS, Table* synthesized);

  using MiraProcessor::processScript;
  void processScript() override;
  void initialization() override;
  void directProcess(int n) override;
  void stochasticProcess(int n) override;

  // Per population, in set order, the lines of its spectra file.
  std::vector<std::vector<std::string>> spectraLines;

 private:
  void recordSpectra();
  void writeResultFiles();
};
