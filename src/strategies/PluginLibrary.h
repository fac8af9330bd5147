#pragma once

#include <functional>
#include <string>
#include <vector>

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

// The names the libraries of <cwd>/plugin/<folder> report, in listing order and with repeats, for
// front ends that offer the plug-ins by name; empty when the folder is missing. Only PluginName is
// looked up. A library that does not load is skipped without a word, one without PluginName is
// reported on the error stream. The libraries stay loaded.
std::vector<std::string> listPluginNames(const char* folder);
