#pragma once

#include <memory>

#include "MicrocosmExport.h"

// The process-wide state (every member of Settings, numberOfCores, the counts of the
// semi-inhibitory strategy and both strategy registries) carries over from one run to the next
// in a process. A snapshot keeps it from its construction and puts it back when it ends, so that
// runs and tests can be isolated from each other; restoreDefaults() gives it the values it has
// when the library is loaded (empty registries fill again when the next processor is built).
// Not synchronised: use it only while no run is in progress.
class MICROCOSM_EXPORT SettingsSnapshot {
 public:
  SettingsSnapshot();
  ~SettingsSnapshot();
  SettingsSnapshot(const SettingsSnapshot&) = delete;
  SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

  // Puts the values of the construction back now (the destructor does it again).
  void restore() const;
  // The values at library load: every parameter at its default, DUMP, DUMP_SUBSTR and the
  // registries empty.
  static void restoreDefaults();

 private:
  struct Values;
  std::unique_ptr<Values> values_;
};
