/*
 * Keeps the name-to-factory registry of trophic strategies. initCollection writes the built-in
 * names first, then hands registerPlugin to loadPluginFolder for each trophic plug-in library.
 * Lookups go through getIncreaserID, which turns a name into its rank in the map, and getInstance,
 * which calls the factory found by rank or by name. serialIncreasers is filled alongside the map
 * and read by mayRunConcurrently, so both must be kept in step.
 */
#include "strategies/trophic/IncreasersCollection.h"

#include <iterator>

#include "control/RunLog.h"
#include "strategies/PluginHandles.h"
#include "strategies/PluginLibrary.h"
#include "strategies/trophic/InhibitoryIncreaser.h"
#include "strategies/trophic/LiebigIncreaser.h"
#include "strategies/trophic/LiebigIncreaserPenalty.h"
#include "strategies/trophic/RubelIncreaserPenalty.h"
#include "strategies/trophic/SemiInhibitoryIncreaser.h"
#include "strategies/trophic/SymbioticIncreaser.h"

std::string IncreasersCollection::SYMBIOTIC = "SYMBIOTIC";
std::map<std::string, IncreasersCollection::Factory> IncreasersCollection::increasersMap;
bool IncreasersCollection::isInit = false;
std::set<std::string> IncreasersCollection::serialIncreasers;

namespace {

// Optional export of a plug-in library. A library without it, or whose function returns false, has
// its increasers run on one thread.
const char kConcurrencyDeclaration[] = "IncreaserMayRunConcurrently";

const PluginKind kTrophicPlugins = {
    "trophic", "IncreaserFactory",
    "doesn't contain trophic strategy factory method (IncreaserFactory)",
    "The plugin is already added to the list of increasers:"};

// Returns false for a name already in the map, and the first factory stays. Built-in names are
// written before plug-ins load, so a plug-in cannot replace them.
bool registerPlugin(const std::string& name, PluginSymbol factory, void* library) {
  if (!IncreasersCollection::increasersMap
           .emplace(name, reinterpret_cast<IncreasersCollection::Factory>(factory))
           .second) {
    return false;
  }
  const PluginSymbol declaration = PluginHandles::find(library, kConcurrencyDeclaration);
  if (declaration == nullptr || !reinterpret_cast<bool (*)()>(declaration)()) {
    IncreasersCollection::serialIncreasers.insert(name);
  }
  return true;
}

}  // namespace

void IncreasersCollection::initCollection(const std::filesystem::path& base) {
  // "RUBEL_PENALTY" selects the symbiotic strategy, not RubelIncreaserPenalty: scripts rely on it.
  const std::pair<const char*, Factory> builtIns[] = {
      {"SYMBIOTIC", getRubel},        {"RUBEL", getRubel},
      {"LIEBIG", getLiebig},          {"HILL_1_3", getLiebig},
      {"LIEBIG_P", getLiebigP},       {"LIEBIG_PENALTY", getLiebigP},
      {"HILL_1_3_P", getLiebigP},     {"RUBEL_P", getRubelP},
      {"RUBEL_PENALTY", getRubel},    {"INHIBITORY", getInhibitory},
      {"INH", getInhibitory},         {"SEMI_INHIBITORY", getSemiInhibitory},
      {"SEMI_INH", getSemiInhibitory}};
  // Uses operator[] rather than emplace, so each run rewrites the built-in entries. Erasing them
  // from serialIncreasers keeps every built-in name concurrent.
  for (const auto& [name, factory] : builtIns) {
    increasersMap[name] = factory;
    serialIncreasers.erase(name);
  }
  loadPluginFolder(kTrophicPlugins, registerPlugin, base);
  isInit = true;
}

int IncreasersCollection::getIncreaserID(const std::string& name) {
  const auto found = increasersMap.find(name);
  if (found == increasersMap.end()) {
    RunLog::warn("Bad increaser index!");
    return -1;
  }
  // The identifier is the name's rank in byte-wise order, counted by walking the map;
  // getInstance(int) walks the same distance back. Unlike getInstance, this does not initialise
  // the registry, so before initCollection has run the map may still be empty.
  return static_cast<int>(std::distance(increasersMap.begin(), found));
}

Increaser* IncreasersCollection::getInstance(int id) {
  if (!isInit) {
    initCollection();
  }
  // An identifier out of range, including -1 from getIncreaserID, gives null before std::next is
  // reached.
  if (id < 0 || id >= static_cast<int>(increasersMap.size())) {
    return nullptr;
  }
  return std::next(increasersMap.begin(), id)->second();
}

Increaser* IncreasersCollection::getInstance(const std::string& name) {
  if (!isInit) {
    initCollection();
  }
  const auto found = increasersMap.find(name);
  return found == increasersMap.end() ? nullptr : found->second();
}

bool IncreasersCollection::mayRunConcurrently(const std::string& name) {
  return serialIncreasers.count(name) == 0;
}

Increaser* IncreasersCollection::getLiebig() { return new LiebigIncreaser; }

Increaser* IncreasersCollection::getLiebigP() { return new LiebigIncreaserPenalty; }

Increaser* IncreasersCollection::getRubel() { return new SymbioticIncreaser; }

Increaser* IncreasersCollection::getRubelP() { return new RubelIncreaserPenalty; }

Increaser* IncreasersCollection::getInhibitory() { return new InhibitoryIncreaser; }

Increaser* IncreasersCollection::getSemiInhibitory() { return new SemiInhibitoryIncreaser; }
