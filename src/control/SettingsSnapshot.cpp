/*
 * Saves and puts back the process-wide state. Scalars mirrors every Settings scalar through the
 * shared X-macro list, plus the core count and the two semi-inhibitory counts. Values adds the
 * dump buffers and both strategy registries. Building a snapshot copies all of this through
 * Values' default member initialisers, while restore() and the destructor write it back.
 * restoreDefaults() applies the load-time copy kDefaults and empties the buffers and registries.
 */
#include "control/SettingsSnapshot.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "control/Settings.h"
#include "control/SettingsScalars.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"
#include "strategies/trophic/SemiInhibitoryIncreaser.h"

namespace {

struct Scalars {
// Each member takes the exact type of its Settings counterpart, so copying in either direction
// never converts a float to a double.
#define MICROCOSM_DECLARE(name) decltype(Settings::name) name;
  // Capture and apply expand the same list, so adding a name to MICROCOSM_SETTINGS_SCALARS is
  // enough to have it saved and restored.
  MICROCOSM_SETTINGS_SCALARS(MICROCOSM_DECLARE)
#undef MICROCOSM_DECLARE
  int cores;
  int activators;
  int inhibitors;

  static Scalars current() {
    Scalars values;
#define MICROCOSM_CAPTURE(name) values.name = Settings::name;
    MICROCOSM_SETTINGS_SCALARS(MICROCOSM_CAPTURE)
#undef MICROCOSM_CAPTURE
    values.cores = numberOfCores;
    values.activators = SemiInhibitoryIncreaser::numOfActivators;
    values.inhibitors = SemiInhibitoryIncreaser::numOfInhibitors;
    return values;
  }

  void apply() const {
#define MICROCOSM_APPLY(name) Settings::name = name;
    MICROCOSM_SETTINGS_SCALARS(MICROCOSM_APPLY)
#undef MICROCOSM_APPLY
    numberOfCores = cores;
    SemiInhibitoryIncreaser::numOfActivators = activators;
    SemiInhibitoryIncreaser::numOfInhibitors = inhibitors;
  }
};

// Taken while the library loads. The scalars are constant-initialised, so they already hold
// their defaults whatever the order in which the library's globals are set up.
const Scalars kDefaults = Scalars::current();

}  // namespace

struct SettingsSnapshot::Values {
  // The default member initialisers do the capture, so make_unique<Values>() in the constructor
  // takes the whole snapshot.
  Scalars scalars = Scalars::current();
  std::vector<std::string> dump = Settings::DUMP;
  std::vector<std::string> dumpSubstr = Settings::DUMP_SUBSTR;
  std::map<std::string, IncreasersCollection::Factory> increasers =
      IncreasersCollection::increasersMap;
  bool increasersReady = IncreasersCollection::isInit;
  std::set<std::string> serialIncreasers = IncreasersCollection::serialIncreasers;
  std::map<std::string, SynthesisStrategies::Factory> strategies =
      SynthesisStrategies::strategiesMap;
  bool strategiesReady = SynthesisStrategies::isInit;
};

SettingsSnapshot::SettingsSnapshot() : values_(std::make_unique<Values>()) {}

// This runs even when restore() was already called; restoring twice writes the same values again.
SettingsSnapshot::~SettingsSnapshot() { restore(); }

void SettingsSnapshot::restore() const {
  values_->scalars.apply();
  Settings::DUMP = values_->dump;
  Settings::DUMP_SUBSTR = values_->dumpSubstr;
  IncreasersCollection::increasersMap = values_->increasers;
  IncreasersCollection::isInit = values_->increasersReady;
  IncreasersCollection::serialIncreasers = values_->serialIncreasers;
  SynthesisStrategies::strategiesMap = values_->strategies;
  SynthesisStrategies::isInit = values_->strategiesReady;
}

void SettingsSnapshot::restoreDefaults() {
  kDefaults.apply();
  Settings::DUMP.clear();
  Settings::DUMP_SUBSTR.clear();
  // Empty registries fill again, with the plug-ins of the working folder, when the next
  // processor is built.
  IncreasersCollection::increasersMap.clear();
  IncreasersCollection::isInit = false;
  IncreasersCollection::serialIncreasers.clear();
  SynthesisStrategies::strategiesMap.clear();
  SynthesisStrategies::isInit = false;
}
