#include <type_traits>

#include <gtest/gtest.h>

#include "control/Settings.h"
#include "strategies/trophic/SemiInhibitoryIncreaser.h"

// Types matter as much as values: scripts convert into them with %g, %lg or %d.
TEST(SettingsDefaults, EveryProcessWideParameterStartsAtItsDefaultWithItsType) {
  static_assert(std::is_same_v<decltype(Settings::EPSYLON), float>);
  static_assert(std::is_same_v<decltype(Settings::PENALTY_K), float>);
  static_assert(std::is_same_v<decltype(Settings::PENALTY_MAX_GENES), int>);
  static_assert(std::is_same_v<decltype(Settings::BETA_MEAN_NS), float>);
  static_assert(std::is_same_v<decltype(Settings::PHAGE_PER_CELL_NORM), int>);
  static_assert(std::is_same_v<decltype(Settings::POPULATION_MIN_SIZE), double>);
  static_assert(std::is_same_v<decltype(Settings::KOLCH_SHINDYAL_X0), double>);

  EXPECT_EQ(Settings::DEGRADATION_VALUE, 0.001);
  EXPECT_EQ(Settings::MAX_NONSPEC_SUBSTRATE_MOLECULES_PER_CELL, 5e7);
  EXPECT_EQ(Settings::MAX_SPEC_SUBSTRATE_MOLECULES_PER_CELL, 5e5);
  EXPECT_EQ(Settings::MEAN_SPEC_SUBSTRATE_GENERATED_BY_4CELLS, 1e7);
  EXPECT_EQ(Settings::EPSYLON, 1e-10f);
  EXPECT_EQ(Settings::N_AVOGADRO, 6.02e23);
  EXPECT_EQ(Settings::POPULATION_MIN_SIZE, 10.0);
  EXPECT_EQ(Settings::PENALTY_N, 10.0f);
  EXPECT_EQ(Settings::PENALTY_K, 0.37f);
  EXPECT_EQ(Settings::PENALTY_MAX_LEVEL, 0.3f);
  EXPECT_EQ(Settings::PENALTY_MAX_GENES, 30);
  EXPECT_EQ(Settings::MUTATION_DENSITY, 1e5);
  EXPECT_EQ(Settings::HGT_DENSITY, 1e5);
  EXPECT_EQ(Settings::GENE_LOSS_DENSITY, 1e5);
  EXPECT_EQ(Settings::BETA_MEAN_NS, 0.0f);
  EXPECT_EQ(Settings::BETA_DISP_NS, 0.1f);
  EXPECT_EQ(Settings::BETA_MEAN_SS, 0.5f);
  EXPECT_EQ(Settings::BETA_DISP_SS, 0.2f);
  EXPECT_EQ(Settings::BETA_MEAN_SP, 0.5f);
  EXPECT_EQ(Settings::BETA_DISP_SP, 0.2f);
  EXPECT_EQ(Settings::PHAGE_PER_CELL_NORM, 1000);
  EXPECT_EQ(Settings::K_N_P, 2e-16);
  EXPECT_EQ(Settings::K_N_PHAGE, 2e-16);
  EXPECT_EQ(Settings::KOLCH_SHINDYAL_C1, 10);
  EXPECT_EQ(Settings::KOLCH_SHINDYAL_C2, 100);
  EXPECT_EQ(Settings::KOLCH_SHINDYAL_C3, 1);
  EXPECT_EQ(Settings::KOLCH_SHINDYAL_C4, 1);
  EXPECT_EQ(Settings::KOLCH_SHINDYAL_C5, 21);
  EXPECT_EQ(Settings::KOLCH_SHINDYAL_X0, 100);
  EXPECT_EQ(Settings::KOLCH_SHINDYAL_SIGMA_X, 1);
  EXPECT_TRUE(Settings::DUMP.empty());
  EXPECT_TRUE(Settings::DUMP_SUBSTR.empty());
  EXPECT_EQ(numberOfCores, 0);
  EXPECT_EQ(SemiInhibitoryIncreaser::numOfActivators, 1);
  EXPECT_EQ(SemiInhibitoryIncreaser::numOfInhibitors, 1);
}
