/*
 * Fills the process-wide name-to-factory map with the built-in SIMPLE strategy and the plug-ins of
 * the synthesis folder, then turns identifiers or names into new strategy objects. An identifier
 * is a position in the map's ordered iteration, so an identifier from getSynthStrategyID names the
 * same strategy only while no name is added to the map in between. Both getInstance overloads
 * initialise the map on first use through isInit, and both fall back to a new
 * SynthesisStrategySimple for an unknown key.
 */
#include "strategies/synthesis/SynthesisStrategies.h"

#include <iterator>

#include "control/RunLog.h"
#include "strategies/PluginLibrary.h"
#include "strategies/synthesis/SynthesisStrategySimple.h"

std::map<std::string, SynthesisStrategies::Factory> SynthesisStrategies::strategiesMap;
bool SynthesisStrategies::isInit = false;

namespace {

const PluginKind kSynthesisPlugins = {
    "synthesis", "SynthesisStrategyFactory",
    "doesn't contain synthesis strategy factory method (SynthesisStrategyFactory)",
    "The plugin is already added to the list of synthesis strategies:"};

// Ignores the library, since synthesis plug-ins need no look-up beyond the factory. emplace
// refuses a name already present, and the false it returns makes loadPlugin warn and close the
// library again.
bool registerPlugin(const std::string& name, PluginSymbol factory, void*) {
  return SynthesisStrategies::strategiesMap
      .emplace(name, reinterpret_cast<SynthesisStrategies::Factory>(factory))
      .second;
}

void warnDefault(const char* what, const std::string& key) {
  RunLog::warn("Warning! (SynthesisStrategies:103)\t", what, key, "\n\t(use default)");
}

}  // namespace

void SynthesisStrategies::initStrategies(const std::filesystem::path& base) {
  // Assigned before the plug-ins load, so a plug-in that reports the name SIMPLE is refused and
  // cannot replace the built-in strategy.
  strategiesMap["SIMPLE"] = getSimple;
  loadPluginFolder(kSynthesisPlugins, registerPlugin, base);
  isInit = true;
}

int SynthesisStrategies::getSynthStrategyID(const std::string& name) {
  const auto found = strategiesMap.find(name);
  if (found == strategiesMap.end()) {
    RunLog::warn("Bad synthesis strategy index!");
    return -1;
  }
  // The rank in byte-wise key order: with SIMPLE and a plug-in named ALPHA, ALPHA is 0 and SIMPLE
  // is 1.
  return static_cast<int>(std::distance(strategiesMap.begin(), found));
}

SynthesisStrategy* SynthesisStrategies::getInstance(int id) {
  if (!isInit) initStrategies();
  // The -1 that getSynthStrategyID returns for an unknown name also lands here and yields SIMPLE.
  if (id < 0 || id >= static_cast<int>(strategiesMap.size())) {
    warnDefault("Can't find the synthesis strategy by ssID:\t", std::to_string(id));
    return getSimple();
  }
  // std::next walks id steps through the map, so the look-up is linear in id.
  return std::next(strategiesMap.begin(), id)->second();
}

SynthesisStrategy* SynthesisStrategies::getInstance(const std::string& name) {
  if (!isInit) initStrategies();
  const auto found = strategiesMap.find(name);
  if (found == strategiesMap.end()) {
    warnDefault("Can't find the synthesis strategy:\t", name);
    return getSimple();
  }
  return found->second();
}

SynthesisStrategy* SynthesisStrategies::getSimple() { return new SynthesisStrategySimple; }
