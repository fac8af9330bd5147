/*
 * Stands in for a _PolymorphPopulation in synthesis tests: the getters return the genes, captured
 * specific amounts, size and productivity fixed at construction, and an empty nonspecific list.
 * Each setSynthesizedSubstrate call is stored twice, as the latest amount per substrate in
 * synthesized and in call order in calls.
 */
#pragma once

#include <utility>
#include <vector>

#include "strategies/synthesis/_PolymorphPopulation.h"

// A population reduced to what synthesis strategies read; it records what they set.
class FakePopulation : public _PolymorphPopulation {
 public:
  FakePopulation(std::vector<GeneticSpectrumVector> genes, std::vector<double> ssCaptured,
                 double size, double productivity)
      : genes_(std::move(genes)),
        ssCaptured_(std::move(ssCaptured)),
        size_(size),
        productivity_(productivity),
        synthesized(ssCaptured_.size(), -1.0) {}

  std::vector<GeneticSpectrumVector> getProdSpecGenes() const override { return genes_; }
  std::vector<double> getSSCaptured() const override { return ssCaptured_; }
  std::vector<double> getNSCaptured() const override { return {}; }
  double getMeanCellProductivity() const override { return productivity_; }
  double getPopulationSize() const override { return size_; }
  void setSynthesizedSubstrate(int k, double amount) override {
    // at() throws std::out_of_range for an index outside the captured substrates instead of
    // writing past the vector.
    synthesized.at(k) = amount;
    calls.emplace_back(k, amount);
  }

 private:
  std::vector<GeneticSpectrumVector> genes_;
  std::vector<double> ssCaptured_;
  double size_;
  double productivity_;

 public:
  std::vector<double> synthesized;  // -1 where nothing was set
  std::vector<std::pair<int, double>> calls;
};
