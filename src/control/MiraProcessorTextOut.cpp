#include "control/MiraProcessorTextOut.h"

#include <exception>
#include <fstream>

#include "control/Settings.h"
#include "populations/PolymorphPopulation.h"

MiraProcessorTextOut::MiraProcessorTextOut(Table* capturedNS, Table* capturedSS,
                                           Table* synthesized)
    : MiraProcessor(capturedNS, capturedSS, synthesized) {}

void MiraProcessorTextOut::processScript() {
  spectra.clear();
  try {
    MiraProcessor::processScript();
  } catch (...) {
    writeResultFiles();
    throw;
  }
  writeResultFiles();
}

void MiraProcessorTextOut::initialization() {
  MiraProcessor::initialization();
  for (std::size_t k = 0; k < populations.size(); ++k) {
    spectra.add("P" + std::to_string(k));
    spectra.append(k, populations.populations[k]->getGeneMap());
  }
}

void MiraProcessorTextOut::directProcess(int n) {
  for (int i = 0; i < n; ++i) {
    iterateOnce();
    const SubstratesSet& vessel = environment->substrates;
    history.addPopulationsSizeStatistics(populations.getPopSizes());
    history.addNonspecificSubstratesStatistics(vessel.nsConcentrations);
    history.addSpecificSubstratesStatistics(vessel.ssConcentrations);
    appendSubstrateDump(true);
    recordSpectra();
    reportProgress(i + 1, n);
  }
}

void MiraProcessorTextOut::stochasticProcess(int n) { MiraProcessor::stochasticProcess(n); }

void MiraProcessorTextOut::recordSpectra() {
  for (std::size_t k = spectra.size(); k < populations.size(); ++k) {
    spectra.add("Population " + std::to_string(k) + " added at iteration " +
                std::to_string(iteration));
  }
  const std::string heading = "Iter " + std::to_string(iteration) + "\t";
  for (std::size_t k = 0; k < spectra.size(); ++k) {
    spectra.append(k, heading + populations.populations[k]->getGeneMap());
  }
}

void MiraProcessorTextOut::writeResultFiles() {
  std::ofstream dump("dump.txt", std::ios::trunc);
  for (const std::string& text : Settings::DUMP) dump << text;
  checkWritten(dump, "dump.txt");
  std::ofstream substrates("dump.substr.txt", std::ios::trunc);
  for (const std::string& text : Settings::DUMP_SUBSTR) substrates << text;
  checkWritten(substrates, "dump.substr.txt");
  std::ofstream events("events.txt", std::ios::trunc);
  history.outEvents(events);
  checkWritten(events, "events.txt");
  spectra.flush();
  for (const std::string& name : spectra.unwritable()) report.unwritableFiles.push_back(name);
}
