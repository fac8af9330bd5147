#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "MicrocosmExport.h"

// What a run records: population sizes and substrate concentrations per recorded iteration,
// and its events. Size recordings also write a line to the standard output stream and events
// a line to the standard error stream (during a run: popSize.txt and log.txt). Only grows.
class MICROCOSM_EXPORT MiraHistory {
 public:
  // Records one size per population, in set order (cells; phage particles for phages), and
  // writes them as one tab-separated line. A population added since the last recording starts
  // its series here. A list shorter than the number of series is refused with a message:
  // populations are never removed, so it cannot describe the same community.
  void addPopulationsSizeStatistics(const std::vector<double>& sizes);
  // The same; the line is written only when `writeLine` is set.
  void addPopulationsSizeStatistics(const std::vector<double>& sizes, bool writeLine);
  // The line a recording of `sizes` writes, without its line end.
  static std::string sizesLine(const std::vector<double>& sizes);
  void addNonspecificSubstratesStatistics(const std::vector<float>& concentrations);
  void addSpecificSubstratesStatistics(const std::vector<float>& concentrations);
  // Stores and writes "Iter <iteration>:\t<text>".
  void addEvent(std::string text, long iteration);
  void outEvents(std::ostream& os) const;
  // A transfer split population `index`: its last recorded size becomes `oldPopulationSize` and
  // the population appended for the transferred cells starts a series with `newPopulationSize`.
  void resizePopSizesAfterHGT(int index, double oldPopulationSize, double newPopulationSize);

  std::vector<std::vector<double>> popSizesLog;
  std::vector<std::vector<float>> nsConcentrationsLog;
  std::vector<std::vector<float>> ssConcentrationsLog;
  std::vector<std::string> events;
  std::vector<std::vector<double>> popSizeSeries;

  // A run that nobody reads back afterwards keeps only its latest recording of sizes and
  // concentrations (every series and log holds one entry), so that its memory stays bounded
  // however long it runs; the lines are written all the same.
  bool keepsOnlyLatest = false;
  // Where the size lines go; null: the standard output stream. Not owned.
  std::ostream* sizesOut = nullptr;
};
