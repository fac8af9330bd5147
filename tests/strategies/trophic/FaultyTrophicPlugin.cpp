// Trophic plug-ins with faults, built from this one source: EXPORTS_FACTORY makes it export
// IncreaserFactory, PLUGIN_NAME makes PluginName return that name. The registry must refuse
// each of them before it ever calls the factory.
#include <string>

class Increaser;

#ifdef EXPORTS_FACTORY
extern "C" Increaser* IncreaserFactory() { return nullptr; }
#endif

#ifdef PLUGIN_NAME
extern "C" std::string PluginName() { return PLUGIN_NAME; }
#endif
