#pragma once

#include <cstdint>

// Kinds of genes, with the letters scripts and genetic event commands use for them. The values
// are part of scripts, result files and genome codes, so they never change.
enum GeneType : std::int32_t {
  GENE_N = 0,  // N: utilisation of a nonspecific substrate
  GENE_S = 1,  // S: utilisation of a specific substrate
  GENE_P = 2,  // P: production (synthesis) of a specific substrate
  GENE_I = 3,  // I: immunity gene of a cell population
  GENE_V = 4,  // V: virulence gene of a phage population
};
