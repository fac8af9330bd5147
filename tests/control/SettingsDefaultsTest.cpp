/*
 * Checks that the static parameters of Settings, plus numberOfCores and the activator and
 * inhibitor counts of SemiInhibitoryIncreaser, start at fixed defaults, and that SettingsSnapshot
 * can put them back. expectDefaults holds the expected values and some declared types, and
 * changeEverything moves each parameter off its default so that a missed restore shows up as a
 * failed comparison. The first test depends on running before anything in the process changes a
 * parameter. The two later tests each finish with the parameters back at their defaults: one
 * through the restoreDefaults call it tests, the other through an explicit restoreDefaults at its
 * end.
 */
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "control/Settings.h"
#include "control/SettingsSnapshot.h"
#include "strategies/trophic/SemiInhibitoryIncreaser.h"

namespace {

// EXPECT_EQ compares exactly, and the float literals carry an f suffix, so each float default must
// equal that float value bit for bit rather than a double the float cannot hold.
void expectDefaults() {
  // The static_asserts fix the declared types at compile time, so a change such as EPSYLON
  // becoming double stops the build instead of letting the value checks pass through conversion.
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
  // Both vectors start empty; changeEverything pushes one entry into each, so a restore must also
  // drop entries, not only reset numbers.
  EXPECT_TRUE(Settings::DUMP.empty());
  EXPECT_TRUE(Settings::DUMP_SUBSTR.empty());
  // numberOfCores is a global outside Settings, yet the same restores are expected to cover it.
  EXPECT_EQ(numberOfCores, 0);
  EXPECT_EQ(SemiInhibitoryIncreaser::numOfActivators, 1);
  EXPECT_EQ(SemiInhibitoryIncreaser::numOfInhibitors, 1);
}

// Gives every process-wide parameter a value that is not its default.
void changeEverything() {
  // Each value differs from the one checked in expectDefaults, so any parameter a restore skipped
  // would fail a later comparison.
  Settings::DEGRADATION_VALUE = 0.5;
  Settings::MAX_NONSPEC_SUBSTRATE_MOLECULES_PER_CELL = 1;
  Settings::MAX_SPEC_SUBSTRATE_MOLECULES_PER_CELL = 2;
  Settings::MEAN_SPEC_SUBSTRATE_GENERATED_BY_4CELLS = 3;
  Settings::EPSYLON = 1e-3f;
  Settings::N_AVOGADRO = 6e20;
  Settings::POPULATION_MIN_SIZE = 25;
  Settings::PENALTY_N = 2;
  Settings::PENALTY_K = 0.5f;
  Settings::PENALTY_MAX_LEVEL = 0.9f;
  Settings::PENALTY_MAX_GENES = 12;
  Settings::MUTATION_DENSITY = 1e3;
  Settings::HGT_DENSITY = 1e3;
  Settings::GENE_LOSS_DENSITY = 1e3;
  Settings::BETA_MEAN_NS = 0.4f;
  Settings::BETA_DISP_NS = 0.4f;
  Settings::BETA_MEAN_SS = 0.4f;
  Settings::BETA_DISP_SS = 0.4f;
  Settings::BETA_MEAN_SP = 0.4f;
  Settings::BETA_DISP_SP = 0.4f;
  Settings::PHAGE_PER_CELL_NORM = 7;
  Settings::K_N_P = 1e-10;
  Settings::K_N_PHAGE = 1e-10;
  Settings::KOLCH_SHINDYAL_C1 = -1;
  Settings::KOLCH_SHINDYAL_C2 = -2;
  Settings::KOLCH_SHINDYAL_C3 = -3;
  Settings::KOLCH_SHINDYAL_C4 = -4;
  Settings::KOLCH_SHINDYAL_C5 = -5;
  Settings::KOLCH_SHINDYAL_X0 = -6;
  Settings::KOLCH_SHINDYAL_SIGMA_X = -7;
  // Appended rather than assigned, leaving exactly one entry in each vector, which the snapshot
  // test compares against one-element vectors.
  Settings::DUMP.push_back("dump");
  Settings::DUMP_SUBSTR.push_back("NS\t1\t\n");
  numberOfCores = 3;
  SemiInhibitoryIncreaser::numOfActivators = 4;
  SemiInhibitoryIncreaser::numOfInhibitors = 5;
}

}  // namespace

// Runs first, before any other test of this process changes a parameter.
TEST(SettingsDefaults, EveryProcessWideParameterStartsAtItsDefaultWithItsType) {
  expectDefaults();
}

// restoreDefaults is static and needs no snapshot: it brings back every parameter that
// expectDefaults checks, the vectors and the counts outside Settings included.
TEST(SettingsSnapshot, RestoreDefaultsUndoesEveryChange) {
  changeEverything();
  SettingsSnapshot::restoreDefaults();
  expectDefaults();
}

// The snapshot records the state at its construction, which here is the changed state, not the
// defaults.
TEST(SettingsSnapshot, PutsBackTheValuesOfItsConstructionWhenItEnds) {
  changeEverything();
  {
    SettingsSnapshot snapshot;
    // Everything changed after construction, including a full reset to defaults and an extra
    // DUMP_SUBSTR entry, must be undone by restore().
    SettingsSnapshot::restoreDefaults();
    Settings::PENALTY_K = 0.1f;
    Settings::DUMP_SUBSTR.push_back("second\n");
    snapshot.restore();
    // 0.5 is the value changeEverything set before the snapshot was taken.
    EXPECT_EQ(Settings::PENALTY_K, 0.5f);
    // Changed again after the explicit restore, so the checks after the scope show that
    // destruction restores too, and that a snapshot can restore more than once.
    Settings::PENALTY_K = 0.1f;
  }
  EXPECT_EQ(Settings::DEGRADATION_VALUE, 0.5);
  EXPECT_EQ(Settings::PENALTY_K, 0.5f);
  EXPECT_EQ(Settings::PENALTY_MAX_GENES, 12);
  EXPECT_EQ(Settings::KOLCH_SHINDYAL_SIGMA_X, -7);
  // Compared whole: the entry pushed inside the scope must be gone and the one from
  // changeEverything kept.
  EXPECT_EQ(Settings::DUMP, std::vector<std::string>{"dump"});
  EXPECT_EQ(Settings::DUMP_SUBSTR, std::vector<std::string>{"NS\t1\t\n"});
  EXPECT_EQ(numberOfCores, 3);
  EXPECT_EQ(SemiInhibitoryIncreaser::numOfActivators, 4);
  EXPECT_EQ(SemiInhibitoryIncreaser::numOfInhibitors, 5);
  // Puts the defaults back so that later tests start from them.
  SettingsSnapshot::restoreDefaults();
}
