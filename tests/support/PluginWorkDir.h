#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

// Moves the process into a fresh temporary working directory for its lifetime, so that the
// strategy registries scan a plug-in folder the test controls; moves back and removes it after.
class PluginWorkDir {
 public:
  PluginWorkDir() : previous_(std::filesystem::current_path()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "microcosm-plugins-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    std::filesystem::current_path(pattern);
    dir_ = std::filesystem::current_path();
  }
  ~PluginWorkDir() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  PluginWorkDir(const PluginWorkDir&) = delete;
  PluginWorkDir& operator=(const PluginWorkDir&) = delete;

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
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};
