#pragma once

#include <string>
#include <vector>

#include "MicrocosmExport.h"

// Process-wide model parameters. They get their defaults when the library is loaded and are
// never reset: a later run in the same process starts from what earlier scripts left.
// Written only by the thread that runs a script, between iterations; read everywhere.
class MICROCOSM_EXPORT Settings {
 public:
  Settings() = delete;

  static double DEGRADATION_VALUE;
  static double MAX_NONSPEC_SUBSTRATE_MOLECULES_PER_CELL;
  static double MAX_SPEC_SUBSTRATE_MOLECULES_PER_CELL;
  static double MEAN_SPEC_SUBSTRATE_GENERATED_BY_4CELLS;
  // Zero threshold for concentrations, volume parts and requests.
  static float EPSYLON;
  static double N_AVOGADRO;
  // Cells: smaller populations and sub-populations count as extinct.
  static double POPULATION_MIN_SIZE;
  static float PENALTY_N;
  static float PENALTY_K;
  static float PENALTY_MAX_LEVEL;
  static int PENALTY_MAX_GENES;
  static double MUTATION_DENSITY;
  static double HGT_DENSITY;
  static double GENE_LOSS_DENSITY;
  static float BETA_MEAN_NS;
  static float BETA_DISP_NS;
  static float BETA_MEAN_SS;
  static float BETA_DISP_SS;
  static float BETA_MEAN_SP;
  static float BETA_DISP_SP;
  static int PHAGE_PER_CELL_NORM;
  static double K_N_P;
  static double K_N_PHAGE;
  static double KOLCH_SHINDYAL_C1;
  static double KOLCH_SHINDYAL_C2;
  static double KOLCH_SHINDYAL_C3;
  static double KOLCH_SHINDYAL_C4;
  static double KOLCH_SHINDYAL_C5;
  static double KOLCH_SHINDYAL_X0;
  static double KOLCH_SHINDYAL_SIGMA_X;
  // Lines for dump.txt; nothing in the library appends to it.
  static std::vector<std::string> DUMP;
  // One line of substrate concentrations per iteration, accumulated over every run.
  static std::vector<std::string> DUMP_SUBSTR;
};

// Worker threads requested from OpenMP for the population reproduction loop; set by the
// Java boundary before a processor is built.
MICROCOSM_EXPORT extern int numberOfCores;
