#include "strategies/PluginLibrary.h"

#include <filesystem>

#include "control/RunLog.h"
#include "strategies/PluginHandles.h"

namespace {

// The extension of the platform's libraries.
#if defined(_WIN32)
constexpr char kLibraryExtension[] = ".dll";
#else
constexpr char kLibraryExtension[] = ".so";
#endif

// Only the exact extension counts: "x.so.1" and "x.SO" are not libraries, a file named ".so" is
// (and likewise for ".dll").
bool hasLibraryExtension(const std::string& fileName) {
  const std::string::size_type dot = fileName.rfind('.');
  return dot != std::string::npos &&
         fileName.compare(dot, std::string::npos, kLibraryExtension) == 0;
}

void reportMissingSymbol(const std::string& path, const char* message) {
  RunLog::warn("Dynamic library (", path, ")\n", message);
}

// The name the plug-in reports; false, after saying so, when it exports no PluginName.
bool readPluginName(void* library, const std::string& path, std::string& name) {
  const PluginSymbol pluginName = PluginHandles::find(library, "PluginName");
  if (pluginName == nullptr) {
    reportMissingSymbol(path, "doesn't contain PluginName method (PluginName)");
    return false;
  }
  name = reinterpret_cast<std::string (*)()>(pluginName)();
  return true;
}

// A library the registry takes nothing from is closed again.
void loadPlugin(const std::string& path, const PluginKind& kind, const PluginRegistrar& registrar) {
  std::string failure;
  void* library = PluginHandles::open(path, failure);
  if (library == nullptr) {
    RunLog::warn("Can't load library: ", path, "\t", failure);
    return;
  }
  const PluginSymbol factory = PluginHandles::find(library, kind.factorySymbol);
  std::string name;
  if (factory == nullptr) {
    reportMissingSymbol(path, kind.missingFactoryMessage);
  } else if (readPluginName(library, path, name)) {
    if (registrar(name, factory, library)) {
      PluginHandles::keep(library);
    } else {
      RunLog::warn(kind.duplicateNameMessage, "\t", name);
    }
  }
  PluginHandles::releaseUnlessKept(library);
}

// Calls `visit` with the path (UTF-8) of every library in <base>/plugin/<folder>, in listing order;
// a missing folder holds none.
void forEachLibrary(const std::filesystem::path& base, const char* folder,
                    const std::function<void(const std::string&)>& visit) {
  const std::filesystem::path path =
      (base.empty() ? std::filesystem::current_path() : base) / "plugin" / folder;
  if (!std::filesystem::exists(path)) {
    return;
  }
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(path)) {
    if (hasLibraryExtension(entry.path().filename().string())) {
      visit(entry.path().u8string());
    }
  }
}

}  // namespace

void loadPluginFolder(const PluginKind& kind, const PluginRegistrar& registrar,
                      const std::filesystem::path& base) {
  forEachLibrary(base, kind.folder, [&](const std::string& path) { loadPlugin(path, kind, registrar); });
}

std::vector<std::string> listPluginNames(const char* folder) {
  std::vector<std::string> names;
  forEachLibrary({}, folder, [&names](const std::string& path) {
    std::string failure;
    void* library = PluginHandles::open(path, failure);
    if (library == nullptr) return;
    std::string name;
    if (readPluginName(library, path, name)) names.push_back(name);
    PluginHandles::releaseUnlessKept(library);
  });
  return names;
}
