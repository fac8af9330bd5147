#pragma once

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "control/GrowingFile.h"
#include "control/MiraProcessor.h"
#include "control/SpectraFiles.h"

// A processor that also leaves the run's full record as text files in the working directory (or
// the folder it was handed):
// besides popSize.txt, log.txt and popCodes.txt, spectra.pop<k>.txt per population (its gene
// map at every iteration, written as the run goes) and, after the script, dump.txt,
// dump.substr.txt, events.txt and the run's records as populations.csv and events.csv. The files are completed even when the run failed or the
// script had no DECLARE line.
class MICROCOSM_EXPORT MiraProcessorTextOut : public MiraProcessor {
 public:
  // What the result files hold; the defaults give the full record. The history is kept whole
  // whatever the options, unless boundedMemory is set.
  struct OutputOptions {
    // popSize.txt, dump.substr.txt and the spectra files record every n-th iteration and the
    // last one of the run.
    long every = 1;
    bool spectra = true;
    // The run ends after the first iteration that leaves no cell population at or above the
    // minimal size, with a line in log.txt.
    bool stopWhenExtinct = false;
    // For callers that read nothing back but the files (the runner): the history keeps only
    // its latest recording and the substrate lines go straight to dump.substr.txt instead of
    // joining Settings::DUMP_SUBSTR, so memory stays bounded however long the run.
    bool boundedMemory = false;
  };

  MiraProcessorTextOut(Table* capturedNS, Table* capturedSS, Table* synthesized,
                       const std::filesystem::path& folder = {});

  using MiraProcessor::processScript;
  void processScript() override;
  void initialization() override;
  void directProcess(int n) override;
  void stochasticProcess(int n) override;

  // The spectra files and dump.substr.txt first, so that popSize.txt is never ahead of them.
  void flush() override;

  // An `every` below 1 counts as 1.
  void setOutputOptions(const OutputOptions& options);
  // One per population, in set order.
  std::size_t spectraFileCount() const { return spectra.size(); }

 private:
  // The records of an iteration left out by OutputOptions::every, kept in case it stays the
  // last one of the run.
  struct LastIteration {
    bool pending = false;
    std::string sizes;
    std::string substrates;
    std::vector<std::string> spectra;
  };

  void recordIteration();
  bool onRecordedIteration() const { return iteration % output.every == 0; }
  void noteNewPopulations();
  void recordSubstrates(const std::string& line);
  void recordSpectra();
  std::string spectraLine(std::size_t k) const;
  void keepLastIteration();
  void writeLastIteration();
  void stopIfExtinct();
  void writeResultFiles();

  OutputOptions output;
  SpectraFiles spectra;
  std::unique_ptr<GrowingFile> substrateFile;  // dump.substr.txt while a bounded run goes on
  std::vector<long> appearedAt;  // per population, the iteration it appeared in
  LastIteration last;
  bool unrecordedIteration = false;  // the latest iteration was left out of the files
  bool insideStochasticCommand = false;
};
