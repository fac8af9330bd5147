#pragma once

#include <istream>
#include <string>
#include <vector>

// The population sizes a run recorded (popSize.txt: one line per recorded iteration, one column
// per population that existed then) and what they say about the run's outcome: when each
// population died out and whether the community settled.
class PopulationSeries {
 public:
  // How the final state was reached. `settleIteration` is the first recorded iteration from
  // which every population alive at the end stays within the tolerance of its final size and
  // every other one stays below the minimal size (the last point when it alone does); -1 when
  // nothing was recorded.
  struct Steadiness {
    bool settled = false;     // the whole final window is steady
    long settleIteration = -1;
    double lastChange = 0;    // largest |size - final| / final of a live population in the window
  };

  // Line j of popSize.txt (`lines`) records iteration j * every; the last line records `last`
  // when it is not negative (a runner records the last iteration besides every N-th one).
  static PopulationSeries read(std::istream& lines, long every, long last);
  PopulationSeries(std::vector<long> iterations, std::vector<std::vector<double>> sizes);

  std::size_t populationCount() const;
  long lastIteration() const { return iterations_.empty() ? 0 : iterations_.back(); }
  // Per population, the first recorded iteration at which its size is below `minimalSize`, or
  // -1 when it never is.
  std::vector<long> extinctions(double minimalSize) const;
  // Over the final `window` iterations (from the last one back).
  Steadiness steadiness(double minimalSize, long window, double tolerance) const;

 private:
  bool matchesEnd(std::size_t point, double minimalSize, double tolerance) const;
  double relativeChange(std::size_t point, std::size_t population) const;

  std::vector<long> iterations_;
  std::vector<std::vector<double>> sizes_;
};
