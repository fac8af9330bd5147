// A synthesis plug-in without a factory: the registry must refuse it without ever calling its
// PluginName, which would say so on the error stream.
#include <iostream>
#include <string>

extern "C" std::string PluginName() {
  std::cerr << "PluginName called\n";
  return "NO_FACTORY";
}
