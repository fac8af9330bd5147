/*
 * Tests Environment, the vessel that hands substrate from its SubstratesSet to the populations of
 * a PopulationSet and renews the medium by flow. Each test adds populations through addFeeder,
 * then builds an Environment from the set, the substrates, a flow share of 0.1, the inflow
 * concentrations and a total volume of 10. giveSubstrates weighs the volume totals in
 * environment.nsRequests or ssRequests against the vessel, credits molecules to each population's
 * capturedNS or capturedSS and lowers the vessel concentrations. updateEnvironment applies the
 * flow, after which buffered substrates still hold their set concentrations.
 */
#include "environment/Environment.h"

#include <gtest/gtest.h>

#include "populations/PolymorphPopulation.h"
#include "populations/PopulationSet.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"
#include "support/CerrCapture.h"

namespace {

// Molecules in one volume unit at concentration 1.
const double kPerVolume = 0.001f * 6.02e23;

class EnvironmentTest : public ::testing::Test {
 protected:
  // Fills the increaser and synthesis strategy collections once for the whole suite, before any
  // population is created with a strategy name.
  static void SetUpTestSuite() {
    IncreasersCollection::initCollection();
    SynthesisStrategies::initStrategies();
  }

  // A population with one N gene on nonspecific substrate 0 that can hold plenty.
  PolymorphPopulation* addFeeder(const char* strategy) {
    // One nonspecific gene on substrate 0 with allele value 1, named N0; the other gene lists are
    // empty.
    PopulationGenome genome(strategy, "", {GeneticSpectrumVector(0, 1.0f, GENE_N, "N0")}, {}, {},
                            {});
    // The pointer below is taken from the back of the set, so it is the population just added only
    // when this call succeeds.
    EXPECT_TRUE(populations.addNewPopulation(genome, 1e6, 0, 1e7f, 1e30f, 1e30f, strategy,
                                             substrates));
    return populations.populations.back();
  }

  PopulationSet populations;
  // One nonspecific substrate at 2 and two specific ones at 4 and 8, in volume 10.
  SubstratesSet substrates{1, {2.0f}, 2, {4.0f, 8.0f}, 10.0f};
  std::vector<float> inflow{10.0f};
};

TEST_F(EnvironmentTest, ScannedVolumesAboveTheVesselAreScaledDownAlike) {
  PolymorphPopulation* first = addFeeder("LIEBIG");
  PolymorphPopulation* second = addFeeder("SYMBIOTIC");
  Environment environment(&populations, substrates, 0.1f, inflow, 10.0f);
  // The per-population requests sum to 12; the environment's own total is what gets compared with
  // the vessel volume.
  first->nsRequests = {6.0f};
  second->nsRequests = {6.0f};
  environment.nsRequests = {12.0f};
  environment.giveSubstrates();
  // ratio 10/12: each is offered what 5 volume units hold.
  EXPECT_NEAR(first->capturedNS[0], 2.0 * 5 * kPerVolume, 1e-6 * kPerVolume);
  EXPECT_NEAR(second->capturedNS[0], 2.0 * 5 * kPerVolume, 1e-6 * kPerVolume);
  EXPECT_NEAR(environment.substrates.nsConcentrations[0], 0.0f, 1e-6);  // the whole vessel taken
  // The request totals are back at zero after distribution.
  EXPECT_EQ(environment.nsRequests, std::vector<float>({0.0f}));
}

TEST_F(EnvironmentTest, AVolumeWithinTheVesselIsOfferedInFull) {
  PolymorphPopulation* feeder = addFeeder("LIEBIG");
  Environment environment(&populations, substrates, 0.1f, inflow, 10.0f);
  feeder->nsRequests = {4.0f};
  environment.nsRequests = {4.0f};
  environment.giveSubstrates();
  // 4 units at concentration 2 give 2 * 4 * kPerVolume molecules; the 6 of 10 units left keep
  // concentration 2, so the vessel falls to 2 * 6 / 10 = 1.2.
  EXPECT_NEAR(feeder->capturedNS[0], 2.0 * 4 * kPerVolume, 1e-6 * kPerVolume);
  EXPECT_NEAR(environment.substrates.nsConcentrations[0], 2.0 * 6 / 10, 1e-6);
}

TEST_F(EnvironmentTest, TheFlowRenewsTheInflowAndWashesOutSpecificSubstrates) {
  // With nonspecific substrate at 0 and inflow at 10, a flow of 0.1 gives 0 + 0.1 * (10 - 0) = 1;
  // the specific ones only wash out, 4 * 0.9 = 3.6 and 8 * 0.9 = 7.2.
  substrates.nsConcentrations = {0.0f};
  Environment environment(&populations, substrates, 0.1f, inflow, 10.0f);
  environment.updateEnvironment();
  EXPECT_FLOAT_EQ(environment.substrates.nsConcentrations[0], 1.0f);
  EXPECT_FLOAT_EQ(environment.substrates.ssConcentrations[0], 3.6f);
  EXPECT_FLOAT_EQ(environment.substrates.ssConcentrations[1], 7.2f);
}

TEST_F(EnvironmentTest, BuffersHoldTheirSubstrateAfterTheWashout) {
  Environment environment(&populations, substrates, 0.1f, inflow, 10.0f);
  CerrCapture capture;
  // Specific indices run 0 and 1 here, so 2 and -1 print errors; after these calls the list holds
  // one buffer, the one on S 0 that the deletions below finally remove.
  environment.setBuffer("S", 0, 2.5f);
  environment.setBuffer("N", 0, 1.0f);
  environment.setBuffer("S", 2, 1.0f);
  environment.setBuffer("S", -1, 1.0f);
  environment.updateEnvironment();
  EXPECT_EQ(environment.substrates.ssConcentrations[0], 2.5f);
  EXPECT_FLOAT_EQ(environment.substrates.ssConcentrations[1], 7.2f);
  EXPECT_EQ(environment.buffers.size(), 1u);
  // Deleting N 0 or the absent S 1 changes nothing and prints nothing; only the out-of-range S 5
  // prints.
  environment.deleteBuffer("N", 0);
  environment.deleteBuffer("S", 5);
  environment.deleteBuffer("S", 1);  // no buffer there: nothing to say
  EXPECT_EQ(environment.buffers.size(), 1u);
  environment.deleteBuffer("S", 0);
  EXPECT_TRUE(environment.buffers.empty());
  EXPECT_EQ(capture.text(),
            "Environment::setBuffer : non correct number of substrate: 2\n"
            "Environment::setBuffer : non correct number of substrate: -1\n"
            "Environment::deleteBuffer : non correct number of substrate: 5\n");
}

TEST_F(EnvironmentTest, FlowAndVolumeChanges) {
  PolymorphPopulation* feeder = addFeeder("LIEBIG");
  Environment environment(&populations, substrates, 0.1f, inflow, 10.0f);
  // The constructor sets the set's environment pointer but not that of the population already in
  // it.
  EXPECT_EQ(populations.environment, &environment);
  EXPECT_EQ(feeder->environment, nullptr);  // the vessel binds only the set at construction
  // The new flow share reaches the population's own flow field.
  environment.setFlow(0.25f);
  EXPECT_EQ(feeder->flow, 0.25f);
  CerrCapture capture;
  // A total volume of 0 is refused with a warning and 10 stays; a positive volume updates both the
  // environment and its substrate set.
  environment.setTotalVolume(0.0f);
  EXPECT_EQ(capture.text(), "Warning! Total volume is too small (nothing done)\n");
  EXPECT_EQ(environment.totalVolume, 10.0f);
  environment.setTotalVolume(4.0f);
  EXPECT_EQ(environment.totalVolume, 4.0f);
  EXPECT_EQ(environment.substrates.volume, 4.0f);
}

// Without nonspecific substrates the scanned volume has no measure; the specific ones are still
// offered in full instead of ending the run.
TEST_F(EnvironmentTest, AVesselWithoutNonspecificSubstratesStillDistributes) {
  // No nonspecific substrates, one specific substrate at 1, volume 10: a request of 2 units yields
  // 1 * 2 * kPerVolume molecules and leaves (10 - 2) / 10 of the concentration, 0.8.
  SubstratesSet specificOnly(0, 0.0f, 1, 1.0f, 10.0f);
  PopulationGenome genome("LIEBIG", "", {}, {GeneticSpectrumVector(0, 1.0f, GENE_S, "S0")}, {}, {});
  ASSERT_TRUE(populations.addNewPopulation(genome, 1e6, 0, 1e7f, 1e30f, 1e30f, "LIEBIG",
                                           specificOnly));
  std::vector<float> noInflow;
  Environment environment(&populations, specificOnly, 0.1f, noInflow, 10.0f);
  populations.populations[0]->ssRequests = {2.0f};
  environment.ssRequests = {2.0f};
  environment.giveSubstrates();
  EXPECT_NEAR(populations.populations[0]->capturedSS[0], 2 * kPerVolume, 1e-6 * kPerVolume);
  EXPECT_FLOAT_EQ(environment.substrates.ssConcentrations[0], 0.8f);
}

}  // namespace
