#include "strategies/PluginHandles.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PluginExtension.h"
#include "strategies/PluginLibrary.h"
#include "strategies/trophic/IncreasersCollection.h"
#include "support/CerrCapture.h"
#include "support/TempWorkDir.h"

namespace {

// The registry keeps the libraries it took a factory from, once each, however often it scans;
// the others are closed again, and so are the libraries the name listing opened.
TEST(PluginHandles, OneHandlePerUsedLibraryTheOthersClosed) {
  TempWorkDir dir;
  IncreasersCollection::increasersMap.clear();
  IncreasersCollection::isInit = false;
  const std::size_t before = PluginHandles::openCount();
  dir.install(ADDITIVE_PLUGIN, "trophic", "libadditive" PLUGIN_EXTENSION);
  dir.install(PLUGIN_WITHOUT_FACTORY, "trophic", "libwithout_factory" PLUGIN_EXTENSION);
  dir.install(PLUGIN_NAMED_LIEBIG, "trophic", "libliebig" PLUGIN_EXTENSION);
  CerrCapture capture;
  IncreasersCollection::initCollection();
  IncreasersCollection::initCollection();
  EXPECT_EQ(PluginHandles::openCount(), before + 1);
  EXPECT_EQ(IncreasersCollection::increasersMap.count("ADDITIVE"), 1u);
  std::vector<std::string> listed = listPluginNames("trophic");
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, std::vector<std::string>({"ADDITIVE", "LIEBIG", "WITHOUT_FACTORY"}));
  EXPECT_EQ(PluginHandles::openCount(), before + 1);
}

TEST(PluginHandles, TheSameFileThroughAnotherPathIsTheSameHandle) {
  TempWorkDir dir;
  const std::string path =
      dir.install(ADDITIVE_PLUGIN, "trophic", "libadditive" PLUGIN_EXTENSION);
  std::string failure;
  void* first = PluginHandles::open(path, failure);
  ASSERT_NE(first, nullptr) << failure;
  EXPECT_EQ(PluginHandles::open("plugin/trophic/../trophic/libadditive" PLUGIN_EXTENSION, failure),
            first);
  PluginHandles::releaseUnlessKept(first);
  EXPECT_EQ(PluginHandles::open("plugin/trophic/missing" PLUGIN_EXTENSION, failure), nullptr);
  EXPECT_NE(failure, "");
}

// A working folder whose name lies outside every ANSI code page (Windows reads such names only
// through the wide functions) still gives the registry its plug-ins.
TEST(PluginHandles, LoadsPluginsBelowAFolderWithNonAsciiLetters) {
  TempWorkDir dir;
  const std::filesystem::path home = std::filesystem::current_path();
  const std::filesystem::path folder = std::filesystem::u8path(
      "Zo\xC3\xAB \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE6\x97\xA5\xE6\x9C\xAC");
  std::filesystem::create_directories(folder / "plugin" / "trophic");
  std::filesystem::copy_file(ADDITIVE_PLUGIN,
                             folder / "plugin" / "trophic" / ("libadditive" PLUGIN_EXTENSION));
  std::filesystem::current_path(folder);
  IncreasersCollection::increasersMap.clear();
  IncreasersCollection::isInit = false;
  CerrCapture capture;
  IncreasersCollection::initCollection();
  std::filesystem::current_path(home);
  EXPECT_EQ(IncreasersCollection::increasersMap.count("ADDITIVE"), 1u) << capture.text();
}

}  // namespace
