#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "strategies/PluginHandles.h"

// What sets one registry's plug-ins apart: the folder below <cwd>/plugin they lie in, the factory
// they export and the registry's own texts for a missing factory and a refused name.
struct PluginKind {
  const char* folder;
  const char* factorySymbol;
  const char* missingFactoryMessage;
  const char* duplicateNameMessage;
};

// Receives the name and the factory of a loaded plug-in, and its library for further look-ups
// (PluginHandles::find); answers false when the name is taken.
using PluginRegistrar =
    std::function<bool(const std::string& name, PluginSymbol factory, void* library)>;

// Loads every library of <base>/plugin/<kind.folder> (an empty base: the working directory) and
// hands each one's name and factory to
// `registrar`. Failures are reported on the error stream and the scan goes on. Libraries whose
// factory was registered stay open for the life of the process; the others are closed again.
void loadPluginFolder(const PluginKind& kind, const PluginRegistrar& registrar,
                      const std::filesystem::path& base = {});

// The names the libraries of <cwd>/plugin/<folder> report, in listing order and with repeats, for
// front ends that offer the plug-ins by name; empty when the folder is missing. Only PluginName is
// looked up. A library that does not load is skipped without a word, one without PluginName is
// reported on the error stream. Libraries no registry keeps are closed again.
std::vector<std::string> listPluginNames(const char* folder);
