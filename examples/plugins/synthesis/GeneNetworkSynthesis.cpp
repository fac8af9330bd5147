// Example synthesis plug-in: registers the library's gene-network strategy under the name "GN1".
// Build it as a shared library (see CMakeLists.txt), put the .so file into plugin/synthesis below
// the simulation's working directory, and select it in a population declaration with
// SYNTHESIZER = GN1.
//
// A plug-in exports two functions with C linkage: SynthesisStrategyFactory, which returns a new
// strategy owned by the caller, and PluginName, which returns the name it is registered under.
// PluginName returns a std::string, so the plug-in must be built with the same compiler and
// standard library as microcosm. A strategy of its own derives from SynthesisStrategy and works
// through the _PolymorphPopulation it is given.
#include <string>

#include "strategies/synthesis/SynthesisStrategyGN1.h"

extern "C" SynthesisStrategy* SynthesisStrategyFactory() { return new SynthesisStrategyGN1; }

extern "C" std::string PluginName() { return "GN1"; }
