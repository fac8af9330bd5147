#pragma once

// Every scalar member of Settings, listed once for capture and restore
// (snapshots, checkpoints).
#define MICROCOSM_SETTINGS_SCALARS(X)                                                   \
  X(DEGRADATION_VALUE)                                                                  \
  X(MAX_NONSPEC_SUBSTRATE_MOLECULES_PER_CELL)                                           \
  X(MAX_SPEC_SUBSTRATE_MOLECULES_PER_CELL)                                              \
  X(MEAN_SPEC_SUBSTRATE_GENERATED_BY_4CELLS)                                            \
  X(EPSYLON)                                                                            \
  X(N_AVOGADRO)                                                                         \
  X(POPULATION_MIN_SIZE)                                                                \
  X(PENALTY_N)                                                                          \
  X(PENALTY_K)                                                                          \
  X(PENALTY_MAX_LEVEL)                                                                  \
  X(PENALTY_MAX_GENES)                                                                  \
  X(MUTATION_DENSITY)                                                                   \
  X(HGT_DENSITY)                                                                        \
  X(GENE_LOSS_DENSITY)                                                                  \
  X(BETA_MEAN_NS)                                                                       \
  X(BETA_DISP_NS)                                                                       \
  X(BETA_MEAN_SS)                                                                       \
  X(BETA_DISP_SS)                                                                       \
  X(BETA_MEAN_SP)                                                                       \
  X(BETA_DISP_SP)                                                                       \
  X(PHAGE_PER_CELL_NORM)                                                                \
  X(K_N_P)                                                                              \
  X(K_N_PHAGE)                                                                          \
  X(KOLCH_SHINDYAL_C1)                                                                  \
  X(KOLCH_SHINDYAL_C2)                                                                  \
  X(KOLCH_SHINDYAL_C3)                                                                  \
  X(KOLCH_SHINDYAL_C4)                                                                  \
  X(KOLCH_SHINDYAL_C5)                                                                  \
  X(KOLCH_SHINDYAL_X0)                                                                  \
  X(KOLCH_SHINDYAL_SIGMA_X)
