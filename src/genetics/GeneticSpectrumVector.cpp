/*
 * Implements the spectrum as two parallel float lists sorted by value. Constructors trim the lists
 * to a common length, record the allele count and normalise. addAllele and doMutation place a
 * value by walking the sorted list with discretisationParam as tolerance, then rescale with
 * normalize(float). addSpectrum merges two sorted lists in one pass, and the queries throw through
 * requireAlleles on an empty spectrum.
 */
#include "genetics/GeneticSpectrumVector.h"
#include "control/RunLog.h"


#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

void requireAlleles(const std::vector<float>& values) {
  if (values.empty()) throw std::out_of_range("GeneticSpectrumVector: the spectrum has no alleles");
}

}  // namespace

GeneticSpectrumVector::GeneticSpectrumVector(int subNum, float alleleValue, GeneType type,
                                             std::string name)
    : GeneticSpectrumVector(subNum, {alleleValue}, {1.0f}, type, std::move(name)) {}

GeneticSpectrumVector::GeneticSpectrumVector(int subNum, std::vector<float> values,
                                             std::vector<float> concentrations, GeneType type,
                                             std::string name)
    : GeneticSpectrumVector(subNum, std::move(values), std::move(concentrations), type,
                            std::move(name), defaultMinAlleleValue, defaultMaxAlleleValue) {}

GeneticSpectrumVector::GeneticSpectrumVector(int subNum, std::vector<float> values,
                                             std::vector<float> concentrations, GeneType type,
                                             std::string name, float minAlleleValue,
                                             float maxAlleleValue)
    : GeneticSpectrum(subNum, type, name, minAlleleValue, maxAlleleValue),
      alleleValues(std::move(values)),
      alleleConcentrations(std::move(concentrations)) {
  // Trimming comes first so allelesNumber counts only the alleles kept and normalize sees lists of
  // equal length.
  keepCommonLength();
  allelesNumber = static_cast<int>(alleleValues.size());
  normalize();
}

// Every walk over the spectrum pairs value i with concentration i.
void GeneticSpectrumVector::keepCommonLength() {
  if (alleleValues.size() == alleleConcentrations.size()) return;
  std::size_t common = std::min(alleleValues.size(), alleleConcentrations.size());
  RunLog::warn("Warning! Gene ", geneName, ": ", alleleValues.size(), " allele values but ", alleleConcentrations.size(), " concentrations (only the first ", common, " alleles are kept)");
  alleleValues.resize(common);
  alleleConcentrations.resize(common);
}

void GeneticSpectrumVector::normalize() {
  if (alleleConcentrations.empty()) return;
  double exactSum = 0.0;
  for (float c : alleleConcentrations) exactSum += c;
  // Divide by the sum as the model stores it, a float, so shares match on every build.
  float sum = static_cast<float>(exactSum);
  // Nothing to share out: dividing by 0 would leave NaN or infinite concentrations.
  if (sum == 0.0f) return;
  // E.g. {2, 1, 1} sums to 4 and becomes {0.5, 0.25, 0.25}.
  for (float& c : alleleConcentrations) c = c / sum;
}

void GeneticSpectrumVector::normalize(float added) {
  // Precondition: the shares summed to 1 before one of them grew by `added`, so the total is now 1
  // + added. E.g. {0.5, 0.5} with 0.25 added to the first is {0.75, 0.5}; dividing by 1.25 gives
  // {0.6, 0.4}.
  for (float& c : alleleConcentrations) c = static_cast<float>(c / (added + 1.0));
}

void GeneticSpectrumVector::addAllele(float value, float concentration, bool) {
  if (!std::isfinite(value)) {
    RunLog::warn("Warning! Allele value ", value, " is not a finite number (nothing done)");
    return;
  }
  if (alleleValues.empty()) {
    // Returns before normalize(concentration), so the lone allele keeps share 1 whatever
    // concentration was passed.
    insertAllele(0, value, 1.0f);
    return;
  }
  // Compared in double so back() + d is not rounded to float; a value beyond the upper edge of the
  // highest allele is appended without a walk.
  if (value > static_cast<double>(alleleValues.back()) + discretisationParam) {
    insertAllele(alleleValues.size(), value, concentration);
  } else {
    strengthenOrInsert(value, concentration);
  }
  // Both branches leave the shares summing to 1 + concentration, which this undoes.
  normalize(concentration);
}

void GeneticSpectrumVector::strengthenOrInsert(float value, float concentration) {
  const double d = discretisationParam;
  for (std::size_t i = 0; i < alleleValues.size(); ++i) {
    // The values ascend, so the first allele whose lower edge lies above the value marks its
    // place. E.g. d = 0.01, alleles {1.0, 2.0}: 1.5 is not within 1.01 of allele 0 and goes before
    // 2.0; 1.005 is within 1.01 and strengthens allele 0.
    if (alleleValues[i] - d > value) {
      insertAllele(i, value, concentration);
      return;
    }
    if (value <= alleleValues[i] + d) {
      alleleConcentrations[i] += concentration;
      return;
    }
  }
  // Only stored values that compare false with everything (NaN) let the walk run out.
  insertAllele(alleleValues.size(), value, concentration);
}

void GeneticSpectrumVector::insertAllele(std::size_t position, float value, float concentration) {
  alleleValues.insert(alleleValues.begin() + position, value);
  alleleConcentrations.insert(alleleConcentrations.begin() + position, concentration);
}

void GeneticSpectrumVector::addSpectrum(const GeneticSpectrum&, float, bool) {}

void GeneticSpectrumVector::addSpectrum(const GeneticSpectrumVector& other, float weight, bool) {
  const std::vector<float>& a = alleleValues;
  const std::vector<float>& ka = alleleConcentrations;
  const std::vector<float>& b = other.alleleValues;
  const std::vector<float>& kb = other.alleleConcentrations;
  const double w = weight;
  const double d = discretisationParam;
  std::vector<float> values;
  std::vector<float> concentrations;
  auto append = [&](float value, double concentration) {
    values.push_back(value);
    // Each input sums to 1, so the weighted total is w + 1, and dividing by it keeps the merged
    // shares summing to 1.
    concentrations.push_back(static_cast<float>(concentration / (w + 1)));
  };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    const bool ownLeft = i < a.size();
    const bool otherLeft = j < b.size();
    // A NaN difference fails the test, so such values never merge.
    if (ownLeft && otherLeft && std::fabs(static_cast<double>(a[i]) - b[j]) <= d) {
      append(a[i], w * ka[i] + kb[j]);
      ++i;
      ++j;
    } else if (ownLeft && (!otherLeft || b[j] > a[i])) {
      append(a[i], w * ka[i]);
      ++i;
    } else {
      append(b[j], kb[j]);
      ++j;
    }
  }
  // The new lists are built aside because a and ka refer to the old ones until the loop ends.
  alleleValues = std::move(values);
  alleleConcentrations = std::move(concentrations);
}

void GeneticSpectrumVector::doMutation(float, float toValue, float concentration) {
  addAllele(toValue, concentration, true);
}

float GeneticSpectrumVector::getMostPresentedAlleleValue() const {
  requireAlleles(alleleValues);
  std::size_t mostPresented = 0;
  float highest = 0.0f;
  for (std::size_t i = 0; i < alleleConcentrations.size(); ++i) {
    if (alleleConcentrations[i] > highest) {
      highest = alleleConcentrations[i];
      mostPresented = i;
    }
  }
  return alleleValues.at(mostPresented);
}

float GeneticSpectrumVector::getAlleleFromDistribution(float u) const {
  const double range = static_cast<double>(maxAlleleValue) - minAlleleValue;
  // No clamping: u outside [0, 1] lands outside the range. E.g. with the defaults 0.05 and 100, u
  // = 0.5 gives 50.025.
  return static_cast<float>(minAlleleValue + range * u);
}

float GeneticSpectrumVector::getQuantile(float q) const {
  requireAlleles(alleleValues);
  double cumulated = 0.0;
  for (std::size_t i = 0; i < alleleConcentrations.size(); ++i) {
    cumulated += alleleConcentrations[i];
    // E.g. shares {0.2, 0.5, 0.3} and q = 0.6: the sum reaches 0.7 at index 1, so the second
    // allele is returned.
    if (cumulated >= q) return alleleValues.at(i);
  }
  return alleleValues.back();
}

float GeneticSpectrumVector::getAlleleValue(int direction, int n) {
  requireAlleles(alleleValues);
  const int count = static_cast<int>(alleleValues.size());
  // E.g. 4 alleles: n = 1 gives index 3 (the highest), n = 2 index 2; n = 0 or 4 falls back to
  // index 0.
  if (direction == 1) return n >= 1 && n < count ? alleleValues[count - n] : alleleValues.front();
  return n >= 0 && n < count ? alleleValues[n] : alleleValues.back();
}
