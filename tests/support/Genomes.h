#pragma once

#include <string>
#include <utility>
#include <vector>

#include "genetics/GeneticSpectrumVector.h"
#include "genetics/PopulationGenome.h"

// Genes named by their letter and number (N0, S1, I3, V2; a production gene is named after its
// substrate and stored with a leading P: PS0) and genomes with strategy numbers 0, so the
// population tests spell out only what they check.
inline GeneticSpectrumVector gene(GeneType type, int subNum, std::vector<float> values,
                                  std::vector<float> shares) {
  static const char kLetters[] = "NSSIV";
  return GeneticSpectrumVector(subNum, std::move(values), std::move(shares), type,
                               kLetters[type] + std::to_string(subNum));
}

inline GeneticSpectrumVector gene(GeneType type, int subNum, float value) {
  return gene(type, subNum, {value}, {1.0f});
}

inline PopulationGenome genomeOf(std::vector<GeneticSpectrumVector> n,
                                 std::vector<GeneticSpectrumVector> s = {},
                                 std::vector<GeneticSpectrumVector> p = {},
                                 std::vector<GeneticSpectrumVector> i = {}) {
  return PopulationGenome(0, 0, n, s, p, i);
}
