#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

// Moves the process into a fresh temporary working directory for its lifetime (runs write their
// files there, the strategy registries scan its plug-in folders); moves back and removes it after.
class TempWorkDir {
 public:
  TempWorkDir() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(freshDirectory());
    dir_ = std::filesystem::current_path();
  }
  // Windows keeps a loaded library's file until the process ends, and the registries keep their
  // plug-ins loaded: what cannot be removed yet is left in the temporary directory.
  ~TempWorkDir() {
    std::filesystem::current_path(previous_);
    std::error_code inUse;
    std::filesystem::remove_all(dir_, inUse);
  }
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;

  // The contents of a file in the directory, empty when there is none.
  std::string read(const std::string& fileName) const {
    std::ifstream file(dir_ / fileName);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  bool exists(const std::string& fileName) const {
    return std::filesystem::exists(dir_ / fileName);
  }

  // plugin/<kind> below the working directory.
  std::filesystem::path pluginFolder(const std::string& kind) const {
    return dir_ / "plugin" / kind;
  }

  // Copies a library into plugin/<kind>; returns the path the registries report.
  std::string install(const char* library, const std::string& kind,
                      const std::string& fileName) const {
    std::filesystem::create_directories(pluginFolder(kind));
    std::filesystem::copy_file(library, pluginFolder(kind) / fileName);
    return (pluginFolder(kind) / fileName).string();
  }

 private:
  // A new folder below the temporary directory; creating it is what claims the name.
  static std::filesystem::path freshDirectory() {
    std::random_device seed;
    std::mt19937 names(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                         ("microcosm-test-" + std::to_string(names()));
      if (std::filesystem::create_directory(path)) return path;
    }
    throw std::runtime_error("no fresh temporary folder");
  }

  std::filesystem::path previous_;
  std::filesystem::path dir_;
};
