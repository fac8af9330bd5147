/*
 * Defines the process-wide model parameters with the values they hold when the library loads,
 * along with the two dump buffers and numberOfCores.
 */
#include "control/Settings.h"

// These are constant initialisers, so the values are in place before any dynamic initialisation
// runs. SettingsSnapshot's kDefaults depends on that.
double Settings::DEGRADATION_VALUE = 0.001;
double Settings::MAX_NONSPEC_SUBSTRATE_MOLECULES_PER_CELL = 5e7;
double Settings::MAX_SPEC_SUBSTRATE_MOLECULES_PER_CELL = 5e5;
double Settings::MEAN_SPEC_SUBSTRATE_GENERATED_BY_4CELLS = 1e7;
float Settings::EPSYLON = 1e-10f;
double Settings::N_AVOGADRO = 6.02e23;
// RunRecords notes a population as extinct when it falls below this size, and as revived when it
// climbs back to it.
double Settings::POPULATION_MIN_SIZE = 10.0;
float Settings::PENALTY_N = 10.0f;
float Settings::PENALTY_K = 0.37f;
float Settings::PENALTY_MAX_LEVEL = 0.3f;
int Settings::PENALTY_MAX_GENES = 30;
double Settings::MUTATION_DENSITY = 1e5;
double Settings::HGT_DENSITY = 1e5;
double Settings::GENE_LOSS_DENSITY = 1e5;
float Settings::BETA_MEAN_NS = 0.0f;
float Settings::BETA_DISP_NS = 0.1f;
float Settings::BETA_MEAN_SS = 0.5f;
float Settings::BETA_DISP_SS = 0.2f;
float Settings::BETA_MEAN_SP = 0.5f;
float Settings::BETA_DISP_SP = 0.2f;
int Settings::PHAGE_PER_CELL_NORM = 1000;
double Settings::K_N_P = 2e-16;
double Settings::K_N_PHAGE = 2e-16;
double Settings::KOLCH_SHINDYAL_C1 = 10;
double Settings::KOLCH_SHINDYAL_C2 = 100;
double Settings::KOLCH_SHINDYAL_C3 = 1;
double Settings::KOLCH_SHINDYAL_C4 = 1;
double Settings::KOLCH_SHINDYAL_C5 = 21;
double Settings::KOLCH_SHINDYAL_X0 = 100;
double Settings::KOLCH_SHINDYAL_SIGMA_X = 1;
std::vector<std::string> Settings::DUMP;
std::vector<std::string> Settings::DUMP_SUBSTR;

// This is not a member of Settings, so it is not in MICROCOSM_SETTINGS_SCALARS. SettingsSnapshot
// saves and restores it separately.
int numberOfCores = 0;
