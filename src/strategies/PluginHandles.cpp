#include "strategies/PluginHandles.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <filesystem>
#include <map>
#include <system_error>

namespace {

struct Handle {
  void* library;
  bool kept;
};

std::map<std::string, Handle>& handles() {
  static std::map<std::string, Handle> byPath;
  return byPath;
}

// The same file reached through another path (a link, "..") is the same library. Paths are
// UTF-8 text, so that on Windows a name outside the ANSI code page stays intact.
std::string canonical(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved =
      std::filesystem::canonical(std::filesystem::u8path(path), error);
  return error ? path : resolved.u8string();
}

std::map<std::string, Handle>::iterator entryOf(void* library) {
  auto entry = handles().begin();
  while (entry != handles().end() && entry->second.library != library) ++entry;
  return entry;
}

#if defined(_WIN32)

// The system's text for the last loader error about `path`, without its line break; the file
// the text may name as "%1" is the library's.
std::string lastErrorText(const std::string& path) {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length != 0 ? std::string(text, length) : "error " + std::to_string(code);
  LocalFree(text);
  reason = reason.substr(0, reason.find_last_not_of("\r\n ") + 1);
  const std::string::size_type insert = reason.find("%1");
  if (insert != std::string::npos) reason.replace(insert, 2, path);
  return reason;
}

// The wide path reaches every file name; LoadLibraryA would see it through the ANSI code page.
void* loadLibrary(const std::string& path, std::string& failure) {
  const std::wstring widePath = std::filesystem::u8path(path).wstring();
  void* library = reinterpret_cast<void*>(LoadLibraryW(widePath.c_str()));
  if (library == nullptr) failure = lastErrorText(path);
  return library;
}

PluginSymbol findSymbol(void* library, const char* name) {
  return reinterpret_cast<PluginSymbol>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

#else

void* loadLibrary(const std::string& path, std::string& failure) {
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

void closeLibrary(void* library) { dlclose(library); }

#endif

}  // namespace

void* PluginHandles::open(const std::string& path, std::string& failure) {
  const std::string key = canonical(path);
  const auto held = handles().find(key);
  if (held != handles().end()) return held->second.library;
  void* library = loadLibrary(path, failure);
  if (library == nullptr) return nullptr;
  handles().emplace(key, Handle{library, false});
  return library;
}

PluginSymbol PluginHandles::find(void* library, const char* name) {
  return findSymbol(library, name);
}

void PluginHandles::keep(void* library) {
  const auto entry = entryOf(library);
  if (entry != handles().end()) entry->second.kept = true;
}

void PluginHandles::releaseUnlessKept(void* library) {
  const auto entry = entryOf(library);
  if (entry == handles().end() || entry->second.kept) return;
  closeLibrary(entry->second.library);
  handles().erase(entry);
}

std::size_t PluginHandles::openCount() { return handles().size(); }
