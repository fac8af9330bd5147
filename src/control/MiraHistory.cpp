/*
 * Keeps a run's size and concentration recordings and its event texts, writing each size line to
 * sizesOut or the standard output and each event through RunLog. Each recording appends one entry
 * per log and per population series, unless keepsOnlyLatest empties them first. A transfer that
 * splits a population patches the last recorded size and appends a series for the new population.
 */
#include "control/MiraHistory.h"

#include <iostream>

#include "control/RunLog.h"
#include "control/NumberText.h"

void MiraHistory::addPopulationsSizeStatistics(const std::vector<double>& sizes) {
  addPopulationsSizeStatistics(sizes, true);
}

std::string MiraHistory::sizesLine(const std::vector<double>& sizes) {
  std::string line;
  for (double size : sizes) {
    appendNumber(line, size);
    line += '\t';
  }
  return line;
}

void MiraHistory::addPopulationsSizeStatistics(const std::vector<double>& sizes, bool writeLine) {
  // The check is against the series, not the log: a longer list is accepted and extends the
  // series.
  if (sizes.size() < popSizeSeries.size()) {
    RunLog::warn("Warning! " + std::to_string(sizes.size()) + " population sizes recorded for " +
                 std::to_string(popSizeSeries.size()) + " populations (recording ignored)");
    return;
  }
  // The line is written before the size list is checked against anything else, so even a list
  // stored only as latest is still printed.
  if (writeLine) (sizesOut != nullptr ? *sizesOut : std::cout) << sizesLine(sizes) << '\n';
  if (keepsOnlyLatest) popSizesLog.clear();
  popSizesLog.push_back(sizes);
  // New populations get empty series here: with 2 series and 3 sizes, a third series starts with
  // sizes[2].
  popSizeSeries.resize(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (keepsOnlyLatest) popSizeSeries[i].clear();
    popSizeSeries[i].push_back(sizes[i]);
  }
}

void MiraHistory::addNonspecificSubstratesStatistics(const std::vector<float>& concentrations) {
  if (keepsOnlyLatest) nsConcentrationsLog.clear();
  nsConcentrationsLog.push_back(concentrations);
}

void MiraHistory::addSpecificSubstratesStatistics(const std::vector<float>& concentrations) {
  if (keepsOnlyLatest) ssConcentrationsLog.clear();
  ssConcentrationsLog.push_back(concentrations);
}

void MiraHistory::addEvent(std::string text, long iteration) {
  // The stored text is what RunLog receives, so the history and the log carry the same line.
  events.push_back("Iter " + std::to_string(iteration) + ":\t" + text);
  RunLog::note(events.back());
}

void MiraHistory::outEvents(std::ostream& os) const {
  for (const std::string& event : events) os << event << std::endl;
}

// A population without a recorded size yet (appended since the last recording) has nothing to
// correct, and the transferred cells then get their series at the next recording like it.
void MiraHistory::resizePopSizesAfterHGT(int index, double oldPopulationSize,
                                         double newPopulationSize) {
  if (index < 0 || static_cast<std::size_t>(index) >= popSizeSeries.size() ||
      popSizeSeries[index].empty()) {
    return;
  }
  popSizeSeries[index].back() = oldPopulationSize;
  popSizeSeries.push_back({newPopulationSize});
}
