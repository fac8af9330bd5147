#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "genetics/GeneType.h"
#include "genetics/GeneticSpectrum.h"

// An allele spectrum kept as two parallel lists: allele values in ascending order and the share
// of the population carrying each of them. The shares sum to 1 after construction and after
// every change. Values are stored as floats; arithmetic runs in double and each stored value is
// rounded to float. Value type, not thread-safe.
class MICROCOSM_EXPORT GeneticSpectrumVector : public GeneticSpectrum {
 public:
  // Every constructor normalises the concentrations, so declared shares need not sum to 1.
  // Allele values are taken as given (callers list them in ascending order).
  GeneticSpectrumVector(int subNum, float alleleValue, GeneType type, std::string name);
  // Lists of different lengths are cut to the shorter one, with a warning.
  GeneticSpectrumVector(int subNum, std::vector<float> values, std::vector<float> concentrations,
                        GeneType type, std::string name);
  GeneticSpectrumVector(int subNum, std::vector<float> values, std::vector<float> concentrations,
                        GeneType type, std::string name, float minAlleleValue,
                        float maxAlleleValue);

  // Adds `concentration` of allele `value` and rescales the rest so the shares still sum to 1:
  // a value within discretisationParam of an existing allele (ends included) strengthens that
  // allele, any other value becomes a new allele at its sorted place. A non-finite value is
  // refused with a warning. An empty spectrum takes the value as its only allele with share 1.
  // `flag` has no effect.
  void addAllele(float value, float concentration, bool flag) override;
  // Merging needs the other's allele lists; a spectrum known only through the base class offers
  // none, so this overload leaves the spectrum unchanged.
  void addSpectrum(const GeneticSpectrum& other, float weight, bool flag) override;
  // Weighted union with `other`; `weight` is the size of the group this spectrum stands for
  // divided by the size of the other's group. Values within discretisationParam of each other
  // become one allele with this spectrum's value. `flag` has no effect.
  void addSpectrum(const GeneticSpectrumVector& other, float weight, bool flag);
  // Adds `concentration` of allele `toValue`; `fromValue` only matters to the event text.
  void doMutation(float fromValue, float toValue, float concentration) override;
  // The first of the largest concentrations, or the first allele when none is above 0.
  float getMostPresentedAlleleValue() const override;

  // Rescales the concentrations to sum 1; an all-zero spectrum is left as it is.
  void normalize();
  // Undoes raising one concentration by `added` in a spectrum that summed to 1.
  void normalize(float added);
  // Maps u in [0, 1] linearly onto [minAlleleValue, maxAlleleValue]; the result need not be an
  // existing allele.
  float getAlleleFromDistribution(float u) const;
  // The first allele at which the cumulative concentration reaches q, else the highest allele.
  // Throws std::out_of_range when the spectrum has no alleles.
  float getQuantile(float q) const;
  // direction 1: the n-th highest allele (n from 1), the lowest when n is outside [1, count).
  // Any other direction: allele n from the lowest (n from 0), the highest when n is outside.
  // Throws std::out_of_range when the spectrum has no alleles.
  float getAlleleValue(int direction, int n);

  std::vector<float> alleleValues;
  std::vector<float> alleleConcentrations;

 private:
  void keepCommonLength();
  void strengthenOrInsert(float value, float concentration);
  void insertAllele(std::size_t position, float value, float concentration);
};
