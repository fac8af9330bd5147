#pragma once

#include <functional>
#include <string>

// An exported function of a plug-in library; the registry that asked for it knows its real type.
using PluginSymbol = void (*)();

// What sets one registry's plug-ins apart: the folder below <cwd>/plugin they lie in, the factory
// they export and the registry's own texts for a missing factory and a refused name.
struct PluginKind {
  const char* folder;
  const char* factorySymbol;
  const char* missingFactoryMessage;
  const char* duplicateNameMessage;
};

// Receives the name and the factory of a loaded plug-in; answers false when the name is taken.
using PluginRegistrar = std::function<bool(const std::string& name, PluginSymbol factory)>;

// Loads every library of <cwd>/plugin/<kind.folder> and hands each one's name and factory to
// `registrar`. Failures are reported on the error stream and the scan goes on. Libraries are
// never unloaded: the registries keep their factories for the life of the process.
void loadPluginFolder(const PluginKind& kind, const PluginRegistrar& registrar);
