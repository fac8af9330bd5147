/*
 * Checks the trophic strategy registry IncreasersCollection. The thirteen built-in names are kept
 * in byte-wise order, each id equal to its position, and the first getInstance initialises the
 * registry lazily. Unknown names and ids give nullptr, and plug-ins from the trophic plug-in
 * folder merge into the same order. The tests also fix the exact error-stream text for rescans and
 * for faulty or unloadable libraries. Each test runs in its own TempWorkDir with the static map
 * and isInit reset, and growFixture shows a loaded plug-in computes by running it on one genotype.
 */
#include "strategies/trophic/IncreasersCollection.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "support/PluginExtension.h"
#include "strategies/trophic/InhibitoryIncreaser.h"
#include "strategies/trophic/LiebigIncreaser.h"
#include "strategies/trophic/LiebigIncreaserPenalty.h"
#include "strategies/trophic/RubelIncreaserPenalty.h"
#include "strategies/trophic/SemiInhibitoryIncreaser.h"
#include "strategies/trophic/SymbioticIncreaser.h"
#include "support/CerrCapture.h"
#include "support/TempWorkDir.h"

namespace {

namespace fs = std::filesystem;

// Byte-wise order puts a name before its longer extensions, such as HILL_1_3 before HILL_1_3_P and
// LIEBIG_P before LIEBIG_PENALTY. The indices here are the expected ids, 0 for HILL_1_3 up to 12
// for SYMBIOTIC.
const std::vector<std::string> kBuiltInNames = {
    "HILL_1_3", "HILL_1_3_P",      "INH",      "INHIBITORY", "LIEBIG",
    "LIEBIG_P", "LIEBIG_PENALTY",  "RUBEL",    "RUBEL_P",    "RUBEL_PENALTY",
    "SEMI_INH", "SEMI_INHIBITORY", "SYMBIOTIC"};

std::vector<std::string> registeredNames() {
  std::vector<std::string> names;
  for (const auto& entry : IncreasersCollection::increasersMap) {
    names.push_back(entry.first);
  }
  return names;
}

// ADDITIVE sorts before HILL_1_3, so the plug-in takes id 0 and every built-in id rises by one.
std::vector<std::string> withAdditive() {
  std::vector<std::string> names = kBuiltInNames;
  names.insert(names.begin(), "ADDITIVE");
  return names;
}

// Runs in a fresh working directory, the parent of its plug-in folder, with an empty registry.
class TrophicRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    IncreasersCollection::increasersMap.clear();
    IncreasersCollection::isInit = false;
  }

  fs::path pluginFolder() const { return workDir_.pluginFolder("trophic"); }

  std::string install(const char* library, const std::string& fileName) const {
    return workDir_.install(library, "trophic", fileName);
  }

 private:
  TempWorkDir workDir_;
};

// 50 of 100 cells with one N gene (allele 1, intake 2) and one S gene (allele 0.5, intake 1).
double growFixture(Increaser& increaser) {
  // The arguments are group size 50, one N gene, one S gene and no production genes, alleles {1,
  // 0.5}, substrates {1, 0}, nonspecific captures {300, 200}, specific capture {100}, death rate
  // 0.001, flow 0.25 and population 100.
  return increaser.calculate(50.0, 1, 1, 0, {1.0f, 0.5f}, {1, 0}, {300.0, 200.0}, {100.0}, 0.001f,
                             0.25f, 100.0);
}

const std::type_info& typeOf(const std::string& name) {
  const std::unique_ptr<Increaser> instance(IncreasersCollection::getInstance(name));
  // The instance is deleted on return. A null result is reported as the type of nullptr, so case
  // tables can expect 'no strategy' alongside real classes.
  return instance ? typeid(*instance) : typeid(nullptr);
}

TEST_F(TrophicRegistry, WithoutPluginsHoldsTheBuiltInNamesRankedByteWise) {
  CerrCapture capture;
  IncreasersCollection::initCollection();
  EXPECT_TRUE(IncreasersCollection::isInit);
  EXPECT_EQ(registeredNames(), kBuiltInNames);
  for (std::size_t id = 0; id < kBuiltInNames.size(); ++id) {
    EXPECT_EQ(IncreasersCollection::getIncreaserID(kBuiltInNames[id]), static_cast<int>(id));
  }
  EXPECT_EQ(capture.text(), "");
}

TEST_F(TrophicRegistry, EmptyPluginFolderAddsNothing) {
  // An existing but empty folder behaves like the missing one of the other tests: built-ins only
  // and no message.
  fs::create_directories(pluginFolder());
  CerrCapture capture;
  IncreasersCollection::initCollection();
  EXPECT_EQ(registeredNames(), kBuiltInNames);
  EXPECT_EQ(capture.text(), "");
}

TEST_F(TrophicRegistry, NamesCreateTheirStrategiesOnFirstRequest) {
  EXPECT_FALSE(IncreasersCollection::isInit);
  // Several names share a class: RUBEL and RUBEL_PENALTY make a SymbioticIncreaser, while RUBEL_P
  // makes a RubelIncreaserPenalty. Lookup is case-sensitive, and an unknown or empty name yields
  // nullptr without writing anything.
  const struct {
    const char* name;
    const std::type_info& type;
  } cases[] = {{"HILL_1_3", typeid(LiebigIncreaser)},
               {"HILL_1_3_P", typeid(LiebigIncreaserPenalty)},
               {"INH", typeid(InhibitoryIncreaser)},
               {"INHIBITORY", typeid(InhibitoryIncreaser)},
               {"LIEBIG", typeid(LiebigIncreaser)},
               {"LIEBIG_P", typeid(LiebigIncreaserPenalty)},
               {"LIEBIG_PENALTY", typeid(LiebigIncreaserPenalty)},
               {"RUBEL", typeid(SymbioticIncreaser)},
               {"RUBEL_P", typeid(RubelIncreaserPenalty)},
               {"RUBEL_PENALTY", typeid(SymbioticIncreaser)},
               {"SEMI_INH", typeid(SemiInhibitoryIncreaser)},
               {"SEMI_INHIBITORY", typeid(SemiInhibitoryIncreaser)},
               {"SYMBIOTIC", typeid(SymbioticIncreaser)},
               {"symbiotic", typeid(nullptr)},
               {"", typeid(nullptr)}};
  CerrCapture capture;
  for (const auto& c : cases) {
    EXPECT_EQ(typeOf(c.name), c.type) << c.name;
  }
  EXPECT_TRUE(IncreasersCollection::isInit);
  EXPECT_EQ(IncreasersCollection::SYMBIOTIC, "SYMBIOTIC");
  EXPECT_EQ(capture.text(), "");
}

TEST_F(TrophicRegistry, IdentifiersCreateTheStrategyOfTheirName) {
  // Ids work without prior initialisation too. Id 0 is HILL_1_3 and 12 is SYMBIOTIC, while -1 and
  // 13, one past the last, return nullptr.
  const std::unique_ptr<Increaser> first(IncreasersCollection::getInstance(0));
  const std::unique_ptr<Increaser> last(IncreasersCollection::getInstance(12));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(typeid(*first), typeid(LiebigIncreaser));
  EXPECT_EQ(typeid(*last), typeid(SymbioticIncreaser));
  EXPECT_EQ(IncreasersCollection::getInstance(-1), nullptr);
  EXPECT_EQ(IncreasersCollection::getInstance(13), nullptr);
}

TEST_F(TrophicRegistry, UnregisteredNameHasNoIdentifier) {
  IncreasersCollection::initCollection();
  CerrCapture capture;
  // Unlike getInstance, getIncreaserID reports an unknown name on the error stream.
  EXPECT_EQ(IncreasersCollection::getIncreaserID("symbiotic"), -1);
  EXPECT_EQ(IncreasersCollection::getIncreaserID("SYMBIOTIC"), 12);
  EXPECT_EQ(capture.text(), "Bad increaser index!\n");
}

TEST_F(TrophicRegistry, PluginNameSortingFirstShiftsEveryIdentifier) {
  install(ADDITIVE_PLUGIN, "libadditive" PLUGIN_EXTENSION);
  CerrCapture capture;
  IncreasersCollection::initCollection();
  EXPECT_EQ(registeredNames(), withAdditive());
  EXPECT_EQ(IncreasersCollection::getIncreaserID("ADDITIVE"), 0);
  EXPECT_EQ(IncreasersCollection::getIncreaserID("HILL_1_3"), 1);
  EXPECT_EQ(IncreasersCollection::getIncreaserID("SYMBIOTIC"), 13);
  // The example adds up the weighted intakes: 50 * (1 + 2 + 0.5) * 0.75 - 5.
  const std::unique_ptr<Increaser> byName(IncreasersCollection::getInstance("ADDITIVE"));
  const std::unique_ptr<Increaser> byId(IncreasersCollection::getInstance(0));
  // Lookup by name and by id 0 both reach the plug-in's factory, so both give 126.25.
  EXPECT_NEAR(growFixture(*byName), 126.25, 1e-6);
  EXPECT_NEAR(growFixture(*byId), 126.25, 1e-6);
  EXPECT_EQ(capture.text(), "");
}

TEST_F(TrophicRegistry, ReinitialisingReportsEveryPluginAsAlreadyAdded) {
  install(ADDITIVE_PLUGIN, "libadditive" PLUGIN_EXTENSION);
  IncreasersCollection::initCollection();
  CerrCapture capture;
  // Rescanning re-reads the folder: each plug-in found again gets one already-added line, and the
  // map keeps a single entry.
  IncreasersCollection::initCollection();
  EXPECT_EQ(capture.text(), "The plugin is already added to the list of increasers:\tADDITIVE\n");
  EXPECT_EQ(registeredNames(), withAdditive());
}

TEST_F(TrophicRegistry, PluginStaysRegisteredWhenItsFileIsRemoved) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows does not remove the file of a loaded library";
#endif
  // The library must stay loaded after its file is gone. The rescan of the absent folder neither
  // fails nor drops ADDITIVE, and the instance still computes 126.25.
  install(ADDITIVE_PLUGIN, "libadditive" PLUGIN_EXTENSION);
  IncreasersCollection::initCollection();
  fs::remove_all(pluginFolder());
  IncreasersCollection::initCollection();
  const std::unique_ptr<Increaser> instance(IncreasersCollection::getInstance("ADDITIVE"));
  ASSERT_NE(instance, nullptr);
  EXPECT_NEAR(growFixture(*instance), 126.25, 1e-6);
}

TEST_F(TrophicRegistry, OnlyTheExactSoExtensionIsLoaded) {
  // Only names ending in exactly the plug-in extension count. Version or backup suffixes, another
  // letter case or no extension are skipped without a message.
  for (const char* ignored : {"additive.so.1", "additive.SO", "additive.so.bak", "additive"}) {
    install(ADDITIVE_PLUGIN, ignored);
  }
  CerrCapture capture;
  IncreasersCollection::initCollection();
  EXPECT_EQ(registeredNames(), kBuiltInNames);
  // A file named only by the extension is loaded, and the file name plays no part in the
  // registered name.
  install(ADDITIVE_PLUGIN, PLUGIN_EXTENSION);
  IncreasersCollection::initCollection();
  EXPECT_EQ(registeredNames(), withAdditive());
  EXPECT_EQ(capture.text(), "");
}

std::string missingExport(const std::string& path, const char* what) {
  // The expected report for a library lacking an export gives its path on the first line and the
  // missing method on the second.
  return "Dynamic library (" + path + ")\n" + what + "\n";
}

struct FaultyPlugin {
  const char* name;
  const char* library;
  const char* fileName;
  // Builds the expected error-stream text from the installed path; the name-clash case ignores the
  // path.
  std::string (*report)(const std::string& path);
};

// GoogleTest prints a parameter through PrintTo in its messages, so the file name identifies the
// case.
void PrintTo(const FaultyPlugin& plugin, std::ostream* os) { *os << plugin.fileName; }

class FaultyTrophicPlugin : public TrophicRegistry,
                            public ::testing::WithParamInterface<FaultyPlugin> {};

TEST_P(FaultyTrophicPlugin, IsReportedAndTheScanGoesOn) {
  const FaultyPlugin& plugin = GetParam();
  // Each faulty library sits beside a working one. Its report must be the only message, ADDITIVE
  // must still load, and a plug-in calling itself LIEBIG must not replace the built-in.
  const std::string path = install(plugin.library, plugin.fileName);
  install(ADDITIVE_PLUGIN, "libadditive" PLUGIN_EXTENSION);
  CerrCapture capture;
  IncreasersCollection::initCollection();
  EXPECT_EQ(capture.text(), plugin.report(path));
  EXPECT_EQ(registeredNames(), withAdditive());
  EXPECT_EQ(typeOf("LIEBIG"), typeid(LiebigIncreaser));
}

// The last argument names each instantiated test after FaultyPlugin::name, which GoogleTest
// requires to hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyTrophicPlugin,
    ::testing::Values(
        FaultyPlugin{"WithoutFactory", PLUGIN_WITHOUT_FACTORY,
                     "libwithout_factory" PLUGIN_EXTENSION,
                     [](const std::string& path) {
                       return missingExport(
                           path,
                           "doesn't contain trophic strategy factory method (IncreaserFactory)");
                     }},
        FaultyPlugin{"WithoutName", PLUGIN_WITHOUT_NAME, "libwithout_name" PLUGIN_EXTENSION,
                     [](const std::string& path) {
                       return missingExport(path, "doesn't contain PluginName method (PluginName)");
                     }},
        FaultyPlugin{"NamedLikeABuiltIn", PLUGIN_NAMED_LIEBIG, "libliebig" PLUGIN_EXTENSION,
                     [](const std::string&) {
                       return std::string(
                           "The plugin is already added to the list of increasers:\tLIEBIG\n");
                     }}),
    [](const ::testing::TestParamInfo<FaultyPlugin>& info) { return info.param.name; });

TEST_F(TrophicRegistry, LibraryThatCannotBeLoadedIsReportedWithTheLoaderReason) {
  fs::create_directories(pluginFolder());
  // A text file with the plug-in extension makes the loader fail; the scan reports it and still
  // loads ADDITIVE.
  std::ofstream(pluginFolder() / "notes" PLUGIN_EXTENSION) << "not a shared library\n";
  install(ADDITIVE_PLUGIN, "libadditive" PLUGIN_EXTENSION);
  CerrCapture capture;
  IncreasersCollection::initCollection();
  const std::string prefix =
      "Can't load library: " + (pluginFolder() / "notes" PLUGIN_EXTENSION).string() + "\t";
  const std::string text = capture.text();
  // Requiring more than the prefix plus a newline ensures the loader added a reason after the
  // prefix.
  ASSERT_GT(text.size(), prefix.size() + 1);
  EXPECT_EQ(text.substr(0, prefix.size()), prefix);
#if defined(_WIN32)
  // The system's text names the file where it has "%1".
  EXPECT_NE(text.find("notes.dll", prefix.size()), std::string::npos) << text;
#else
  // The loader's wording differs by platform, so only the file name followed by a colon is looked
  // for.
  EXPECT_NE(text.find("notes.so: "), std::string::npos) << text;
#endif
  // The first newline is the last character, so the whole report is one line.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  EXPECT_EQ(registeredNames(), withAdditive());
}

TEST_F(TrophicRegistry, UnlistablePluginFolderRaisesTheFileSystemError) {
  fs::create_directories(pluginFolder().parent_path());
  // A regular file where the folder should be makes listing fail, and initCollection throws a
  // std::runtime_error instead of reporting.
  std::ofstream(pluginFolder()) << "a file where the folder should be\n";
  EXPECT_THROW(IncreasersCollection::initCollection(), std::runtime_error);
}

}  // namespace
