#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "MicrocosmExport.h"
#include "strategies/trophic/Increaser.h"

// Process-wide registry of trophic strategies by name: the built-in ones and those of the
// plug-in libraries in <cwd>/plugin/trophic. Names are case-sensitive; an increaser identifier
// is the name's rank in byte-wise order, so a plug-in name that sorts earlier shifts the
// identifiers of every later name. Unsynchronised: filled and read by the thread that builds
// processors and parses scripts.
class MICROCOSM_EXPORT IncreasersCollection {
 public:
  using Factory = Increaser* (*)();

  // Strategy of populations and genomes that name none.
  static std::string SYMBIOTIC;
  static std::map<std::string, Factory> increasersMap;
  static bool isInit;
  // The plug-ins whose library does not declare that their increasers may be called from
  // several threads at once (see Increaser.h).
  static std::set<std::string> serialIncreasers;

  // Registers the built-in names and loads the plug-ins. Every processor construction runs it
  // again: plug-ins already registered are then reported as already added. Plug-ins are looked
  // for below `base` (empty: the working directory).
  static void initCollection(const std::filesystem::path& base = {});
  // -1, with a message, for a name that is not registered.
  static int getIncreaserID(const std::string& name);
  // A new increaser owned by the caller, or null for an identifier or name that is not
  // registered. Both initialise the registry when it has not been yet.
  static Increaser* getInstance(int id);
  static Increaser* getInstance(const std::string& name);
  // False for a plug-in increaser whose library does not declare that it may be called
  // concurrently: populations using it grow on one thread.
  static bool mayRunConcurrently(const std::string& name);

  static Increaser* getLiebig();
  static Increaser* getLiebigP();
  static Increaser* getRubel();
  static Increaser* getRubelP();
  static Increaser* getInhibitory();
  static Increaser* getSemiInhibitory();
};
