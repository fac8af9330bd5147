#include "strategies/PluginHandles.h"

#include <dlfcn.h>

#include <map>

#include <boost/filesystem.hpp>

namespace {

struct Handle {
  void* library;
  bool kept;
};

std::map<std::string, Handle>& handles() {
  static std::map<std::string, Handle> byPath;
  return byPath;
}

// The same file reached through another path (a link, "..") is the same library.
std::string canonical(const std::string& path) {
  boost::system::error_code error;
  const boost::filesystem::path resolved = boost::filesystem::canonical(path, error);
  return error ? path : resolved.string();
}

std::map<std::string, Handle>::iterator entryOf(void* library) {
  auto entry = handles().begin();
  while (entry != handles().end() && entry->second.library != library) ++entry;
  return entry;
}

}  // namespace

void* PluginHandles::open(const std::string& path, std::string& failure) {
  const std::string key = canonical(path);
  const auto held = handles().find(key);
  if (held != handles().end()) return held->second.library;
  void* library = dlopen(path.c_str(), RTLD_NOW);
  if (library == nullptr) {
    const char* reason = dlerror();
    failure = reason != nullptr ? reason : "";
    return nullptr;
  }
  handles().emplace(key, Handle{library, false});
  return library;
}

PluginSymbol PluginHandles::find(void* library, const char* name) {
  return reinterpret_cast<PluginSymbol>(dlsym(library, name));
}

void PluginHandles::keep(void* library) {
  const auto entry = entryOf(library);
  if (entry != handles().end()) entry->second.kept = true;
}

void PluginHandles::releaseUnlessKept(void* library) {
  const auto entry = entryOf(library);
  if (entry == handles().end() || entry->second.kept) return;
  dlclose(entry->second.library);
  handles().erase(entry);
}

std::size_t PluginHandles::openCount() { return handles().size(); }
