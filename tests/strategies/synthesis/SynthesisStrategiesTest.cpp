/*
 * Checks the synthesis strategy registry. initStrategies fills strategiesMap with SIMPLE and every
 * strategy loaded from the synthesis plug-in folder, and a strategy's id is its position in the
 * map's name order. getInstance falls back to SynthesisStrategySimple with a warning when an id or
 * name is unknown. Each test works in its own TempWorkDir with the static map and isInit reset,
 * and CerrCapture lets it compare the exact error-stream text.
 */
#include "strategies/synthesis/SynthesisStrategies.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "support/PluginExtension.h"
#include "strategies/synthesis/SynthesisStrategyGN1.h"
#include "strategies/synthesis/SynthesisStrategySimple.h"
#include "support/CerrCapture.h"
#include "support/TempWorkDir.h"

namespace {

// Runs in a fresh working directory, the parent of its plug-in folder, with an empty registry.
class SynthesisRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resetting isInit as well makes every test start uninitialised, which
    // InstancesInitialiseTheRegistryAndFallBackToSimple relies on.
    SynthesisStrategies::strategiesMap.clear();
    SynthesisStrategies::isInit = false;
  }

  std::string install(const char* library, const std::string& fileName) const {
    return workDir_.install(library, "synthesis", fileName);
  }

  static std::vector<std::string> names() {
    std::vector<std::string> names;
    for (const auto& entry : SynthesisStrategies::strategiesMap) names.push_back(entry.first);
    return names;
  }

  // Owned by the caller, deleted through the interface as populations do.
  static const std::type_info& typeOf(SynthesisStrategy* strategy) {
    // Owning the pointer deletes the instance on return. The returned type_info stays valid, as
    // type_info objects have static storage duration, and typeid on the dereferenced pointer gives
    // the dynamic type.
    const std::unique_ptr<SynthesisStrategy> owned(strategy);
    return typeid(*owned);
  }

 private:
  TempWorkDir workDir_;
};

TEST_F(SynthesisRegistry, WithoutPluginsHoldsSimpleOnly) {
  CerrCapture capture;
  SynthesisStrategies::initStrategies();
  EXPECT_TRUE(SynthesisStrategies::isInit);
  EXPECT_EQ(names(), std::vector<std::string>{"SIMPLE"});
  EXPECT_EQ(SynthesisStrategies::getSynthStrategyID("SIMPLE"), 0);
  EXPECT_EQ(capture.text(), "");
  // A known name writes nothing, while an unknown one returns -1 and is reported; without plug-ins
  // GN1 is unknown.
  EXPECT_EQ(SynthesisStrategies::getSynthStrategyID("GN1"), -1);
  EXPECT_EQ(capture.text(), "Bad synthesis strategy index!\n");
}

TEST_F(SynthesisRegistry, InstancesInitialiseTheRegistryAndFallBackToSimple) {
  CerrCapture capture;
  EXPECT_EQ(typeOf(SynthesisStrategies::getInstance(0)), typeid(SynthesisStrategySimple));
  EXPECT_TRUE(SynthesisStrategies::isInit);
  EXPECT_EQ(typeOf(SynthesisStrategies::getInstance("SIMPLE")), typeid(SynthesisStrategySimple));
  EXPECT_EQ(capture.text(), "");
  // With only SIMPLE registered, ids 1 and -1 are out of range and lookup is case-sensitive, so
  // each of these three falls back to SIMPLE with one warning.
  EXPECT_EQ(typeOf(SynthesisStrategies::getInstance(1)), typeid(SynthesisStrategySimple));
  EXPECT_EQ(typeOf(SynthesisStrategies::getInstance(-1)), typeid(SynthesisStrategySimple));
  EXPECT_EQ(typeOf(SynthesisStrategies::getInstance("simple")), typeid(SynthesisStrategySimple));
  EXPECT_EQ(capture.text(),
            "Warning! (SynthesisStrategies:103)\tCan't find the synthesis strategy by ssID:\t1\n"
            "\t(use default)\n"
            "Warning! (SynthesisStrategies:103)\tCan't find the synthesis strategy by ssID:\t-1\n"
            "\t(use default)\n"
            "Warning! (SynthesisStrategies:103)\tCan't find the synthesis strategy:\tsimple\n"
            "\t(use default)\n");
}

TEST_F(SynthesisRegistry, PluginNameSortingFirstShiftsSimple) {
  // GN1 sorts before SIMPLE, so loading it moves SIMPLE from id 0 to id 1.
  install(GN1_PLUGIN, "libgn1" PLUGIN_EXTENSION);
  CerrCapture capture;
  SynthesisStrategies::initStrategies();
  EXPECT_EQ(names(), (std::vector<std::string>{"GN1", "SIMPLE"}));
  EXPECT_EQ(SynthesisStrategies::getSynthStrategyID("GN1"), 0);
  EXPECT_EQ(SynthesisStrategies::getSynthStrategyID("SIMPLE"), 1);
  EXPECT_EQ(typeOf(SynthesisStrategies::getInstance(0)), typeid(SynthesisStrategyGN1));
  EXPECT_EQ(typeOf(SynthesisStrategies::getInstance("GN1")), typeid(SynthesisStrategyGN1));
  EXPECT_EQ(typeOf(SynthesisStrategies::getInstance(1)), typeid(SynthesisStrategySimple));
  EXPECT_EQ(capture.text(), "");

  // A second scan finds GN1 again, reports it as already added and leaves the map unchanged.
  SynthesisStrategies::initStrategies();
  EXPECT_EQ(capture.text(), "The plugin is already added to the list of synthesis strategies:\tGN1\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"GN1", "SIMPLE"}));
}

TEST_F(SynthesisRegistry, PluginWithoutFactoryIsReportedAndItsNameNeverAsked) {
  // The factory-less library's PluginName writes to the error stream, so an exact match of the
  // captured text shows the registry refused it without asking its name. GN1 loading afterwards
  // shows the scan goes on.
  const std::string path = install(PLUGIN_WITHOUT_FACTORY, "libno_factory" PLUGIN_EXTENSION);
  install(GN1_PLUGIN, "libgn1" PLUGIN_EXTENSION);
  CerrCapture capture;
  SynthesisStrategies::initStrategies();
  EXPECT_EQ(capture.text(),
            "Dynamic library (" + path +
                ")\ndoesn't contain synthesis strategy factory method (SynthesisStrategyFactory)\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"GN1", "SIMPLE"}));
}

}  // namespace
