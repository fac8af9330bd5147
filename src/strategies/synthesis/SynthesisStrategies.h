#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "MicrocosmExport.h"
#include "strategies/synthesis/SynthesisStrategy.h"

// Process-wide registry of synthesis strategies by name: "SIMPLE" and the names of the plug-in
// libraries in <cwd>/plugin/synthesis. A strategy identifier is the name's rank in byte-wise
// order, so a plug-in name that sorts earlier shifts the identifiers of every later name.
// Unlike the trophic registry it never hands out null: an unknown identifier or name gives a
// SynthesisStrategySimple and a warning. Unsynchronised: filled and read by the thread that
// builds processors and populations.
class MICROCOSM_EXPORT SynthesisStrategies {
 public:
  using Factory = SynthesisStrategy* (*)();

  static std::map<std::string, Factory> strategiesMap;
  static bool isInit;

  // Registers "SIMPLE" and loads the plug-ins. Every processor construction runs it again:
  // plug-ins already registered are then reported as already added. Plug-ins are looked for
  // below `base` (empty: the working directory).
  static void initStrategies(const std::filesystem::path& base = {});
  // -1, with a message, for a name that is not registered.
  static int getSynthStrategyID(const std::string& name);
  // A new strategy owned by the caller. Both initialise the registry when it has not been yet.
  static SynthesisStrategy* getInstance(int id);
  static SynthesisStrategy* getInstance(const std::string& name);

  static SynthesisStrategy* getSimple();
};
