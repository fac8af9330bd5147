#pragma once

#include <cstddef>
#include <string>

// An exported function of a plug-in library; the registry that asked for it knows its real type.
using PluginSymbol = void (*)();

// The process-wide list of open plug-in libraries, one handle per canonical path, shared by both
// strategy registries and the name listing, so that no library is opened twice. A library whose
// factory a registry took stays open for the life of the process; one that nobody uses (no
// factory, a refused name, opened only to read its name) is closed again. Unsynchronised: used
// by the thread that builds processors.
class PluginHandles {
 public:
  // The handle of the library at `path` (UTF-8), opened unless one is held already; null, with
  // the loader's reason in `failure`, when it cannot be loaded.
  static void* open(const std::string& path, std::string& failure);
  static PluginSymbol find(void* library, const char* name);
  // A registry took something from the library: it stays open.
  static void keep(void* library);
  // Closes the library unless a registry keeps it.
  static void releaseUnlessKept(void* library);
  // How many libraries are open.
  static std::size_t openCount();
};
