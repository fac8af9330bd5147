#include "strategies/PluginLibrary.h"

#include <dlfcn.h>

#include <iostream>

#include <boost/filesystem.hpp>

namespace {

// What depends on the platform's loader: the extension of its libraries and this open/find
// pair, so that another platform's loader can take their place.
constexpr char kLibraryExtension[] = ".so";

void* openLibrary(const std::string& path, std::string& failure) {
  void* library = dlopen(path.c_str(), RTLD_NOW);
  if (library == nullptr) {
    const char* reason = dlerror();
    failure = reason != nullptr ? reason : "";
  }
  return library;
}

PluginSymbol findSymbol(void* library, const char* name) {
  return reinterpret_cast<PluginSymbol>(dlsym(library, name));
}

// Only the exact extension counts: "x.so.1" and "x.SO" are not libraries, a file named ".so" is.
bool hasLibraryExtension(const std::string& fileName) {
  const std::string::size_type dot = fileName.rfind('.');
  return dot != std::string::npos &&
         fileName.compare(dot, std::string::npos, kLibraryExtension) == 0;
}

void reportMissingSymbol(const std::string& path, const char* message) {
  std::cerr << "Dynamic library (" << path << ")\n" << message << std::endl;
}

// The name the plug-in reports; false, after saying so, when it exports no PluginName.
bool readPluginName(void* library, const std::string& path, std::string& name) {
  const PluginSymbol pluginName = findSymbol(library, "PluginName");
  if (pluginName == nullptr) {
    reportMissingSymbol(path, "doesn't contain PluginName method (PluginName)");
    return false;
  }
  name = reinterpret_cast<std::string (*)()>(pluginName)();
  return true;
}

void loadPlugin(const std::string& path, const PluginKind& kind, const PluginRegistrar& registrar) {
  std::string failure;
  void* library = openLibrary(path, failure);
  if (library == nullptr) {
    std::cerr << "Can't load library: " << path << "\t" << failure << "\n";
    return;
  }
  const PluginSymbol factory = findSymbol(library, kind.factorySymbol);
  if (factory == nullptr) {
    reportMissingSymbol(path, kind.missingFactoryMessage);
    return;
  }
  std::string name;
  if (readPluginName(library, path, name) && !registrar(name, factory)) {
    std::cerr << kind.duplicateNameMessage << "\t" << name << "\n";
  }
}

// Calls `visit` with the path of every library in <cwd>/plugin/<folder>, in listing order;
// a missing folder holds none.
void forEachLibrary(const char* folder, const std::function<void(const std::string&)>& visit) {
  const boost::filesystem::path path = boost::filesystem::current_path() / "plugin" / folder;
  if (!boost::filesystem::exists(path)) {
    return;
  }
  for (const boost::filesystem::directory_entry& entry :
       boost::filesystem::directory_iterator(path)) {
    if (hasLibraryExtension(entry.path().filename().string())) {
      visit(entry.path().string());
    }
  }
}

}  // namespace

void loadPluginFolder(const PluginKind& kind, const PluginRegistrar& registrar) {
  forEachLibrary(kind.folder, [&](const std::string& path) { loadPlugin(path, kind, registrar); });
}

std::vector<std::string> listPluginNames(const char* folder) {
  std::vector<std::string> names;
  forEachLibrary(folder, [&names](const std::string& path) {
    std::string failure;
    void* library = openLibrary(path, failure);
    std::string name;
    if (library != nullptr && readPluginName(library, path, name)) {
      names.push_back(name);
    }
  });
  return names;
}
