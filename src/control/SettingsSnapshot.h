#pragma once

#include <memory>

#include "MicrocosmExport.h"

// The process-wide parameters (every member of Settings, numberOfCores and the counts of the
// semi-inhibitory strategy) carry over from one run to the next in a process. A snapshot keeps
// their values from its construction and puts them back when it ends, so that runs and tests
// can be isolated from each other; restoreDefaults() gives them the values they have when the
// library is loaded. Not synchronised: use it only while no run is in progress.
class MICROCOSM_EXPORT SettingsSnapshot {
 public:
  SettingsSnapshot();
  ~SettingsSnapshot();
  SettingsSnapshot(const SettingsSnapshot&) = delete;
  SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

  // Puts the values of the construction back now (the destructor does it again).
  void restore() const;
  // The values at library load: every parameter at its default, DUMP and DUMP_SUBSTR empty.
  static void restoreDefaults();

 private:
  struct Values;
  std::unique_ptr<Values> values_;
};
