/*
 * Parses a run's tab-separated size records into parallel vectors of recorded iterations and
 * per-population sizes, then answers outcome questions from them. read builds the series,
 * extinctions scans forward for each population's first point below the minimal size, and
 * steadiness walks backward with matchesEnd to find where the trailing points agree with the last
 * one, then measures change over the final window with relativeChange.
 */
#include "sweep/PopulationSeries.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <boost/algorithm/string.hpp>

PopulationSeries::PopulationSeries(std::vector<long> iterations,
                                   std::vector<std::vector<double>> sizes)
    : iterations_(std::move(iterations)), sizes_(std::move(sizes)) {}

PopulationSeries PopulationSeries::read(std::istream& lines, long every, long last) {
  std::vector<long> iterations;
  std::vector<std::vector<double>> sizes;
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    const std::string text = boost::trim_copy(line);
    // An empty or blank line still records a point, with no sizes; repeated tabs count as one
    // separator.
    if (!text.empty()) boost::split(fields, text, boost::is_any_of("\t"), boost::token_compress_on);
    std::vector<double> values;
    for (const std::string& field : fields) values.push_back(std::strtod(field.c_str(), nullptr));
    // Iterations come from the line index, not the file: the fourth line (index 3) with every 10
    // is iteration 30.
    iterations.push_back(static_cast<long>(sizes.size()) * every);
    sizes.push_back(std::move(values));
  }
  // With every 10, four lines and last 35, the iterations become 0, 10, 20, 35.
  if (last >= 0 && !iterations.empty()) iterations.back() = last;
  return PopulationSeries(std::move(iterations), std::move(sizes));
}

std::size_t PopulationSeries::populationCount() const {
  std::size_t count = 0;
  for (const std::vector<double>& point : sizes_) count = std::max(count, point.size());
  return count;
}

std::vector<long> PopulationSeries::extinctions(double minimalSize) const {
  // Sized to the widest point, since populations created later appear only in later lines.
  std::vector<long> extinct(populationCount(), -1);
  for (std::size_t point = 0; point < sizes_.size(); ++point) {
    for (std::size_t k = 0; k < sizes_[point].size(); ++k) {
      if (extinct[k] < 0 && sizes_[point][k] < minimalSize) extinct[k] = iterations_[point];
    }
  }
  return extinct;
}

double PopulationSeries::relativeChange(std::size_t point, std::size_t population) const {
  const double final = sizes_.back()[population];
  // A population absent at this point counts as infinitely far from its final size, so it can
  // never match the end.
  if (population >= sizes_[point].size()) return HUGE_VAL;  // not there yet
  return std::fabs(sizes_[point][population] - final) / final;
}

bool PopulationSeries::matchesEnd(std::size_t point, double minimalSize, double tolerance) const {
  const std::vector<double>& end = sizes_.back();
  for (std::size_t k = 0; k < end.size(); ++k) {
    const bool alive = end[k] >= minimalSize;
    // Written with ! and <= so that a NaN change also fails the match.
    if (alive && !(relativeChange(point, k) <= tolerance)) return false;
    if (!alive && k < sizes_[point].size() && sizes_[point][k] >= minimalSize) return false;
  }
  return true;
}

PopulationSeries::Steadiness PopulationSeries::steadiness(double minimalSize, long window,
                                                          double tolerance) const {
  Steadiness steady;
  if (sizes_.empty()) return steady;
  std::size_t from = sizes_.size();
  while (from > 0 && matchesEnd(from - 1, minimalSize, tolerance)) --from;
  if (from < sizes_.size()) steady.settleIteration = iterations_[from];
  const long windowStart = iterations_.back() - window;
  // With iterations 0 to 100 by 10 and window 10, windowStart is 90; settling at 80 counts as
  // settled, settling at 100 does not.
  steady.settled = steady.settleIteration >= 0 && steady.settleIteration <= windowStart;
  for (std::size_t point = 0; point < sizes_.size(); ++point) {
    if (iterations_[point] < windowStart) continue;
    for (std::size_t k = 0; k < sizes_.back().size(); ++k) {
      if (sizes_.back()[k] >= minimalSize) {
        steady.lastChange = std::max(steady.lastChange, relativeChange(point, k));
      }
    }
  }
  return steady;
}
