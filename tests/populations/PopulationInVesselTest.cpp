/*
 * Runs PolymorphPopulation against a real Environment and checks what crosses between them.
 * Resource requests are added into the vessel's request vectors, and product and flow sizes come
 * from the vessel. Secretion turns synthesized molecules into vessel concentration before the next
 * synthesis. Each test gets a fresh fixture, so the vessel starts with zero requests and
 * concentrations.
 */
#include <gtest/gtest.h>

#include "environment/Environment.h"
#include "populations/PolymorphPopulation.h"
#include "populations/PopulationSet.h"
#include "support/Genomes.h"

namespace {

// A vessel of volume 1 with two nonspecific and three specific substrates, all at 0.
class PopulationInVessel : public ::testing::Test {
 protected:
  PopulationSet community;
  std::vector<float> inflow{0.0f, 0.0f};
  // Members are built in declaration order, so the community and inflow exist before the vessel
  // takes their address and values; the third argument, 0.25, is the flow the populations copy.
  Environment vessel{&community, SubstratesSet(2, 0.0f, 3, 0.0f, 1.0f), 0.25f, inflow, 1.0f};
};

TEST_F(PopulationInVessel, EachCellScansAFixedVolumeForEverySubstrateItHasAGeneFor) {
  // Requests scale with cell count: 1e6 cells ask 5.4e-6 for each substrate they carry a gene for,
  // and 2e6 cells ask twice that, 1.08e-5. The vessel sums both, while substrates without a gene
  // get 0.
  PolymorphPopulation first(&vessel, vessel.substrates, 1e6,
                            genomeOf({gene(GENE_N, 0, 1)}, {gene(GENE_S, 1, 1)}), 0.1f);
  PolymorphPopulation second(&vessel, vessel.substrates, 2e6, genomeOf({gene(GENE_N, 0, 1)}), 0.1f);
  first.askEnvironmentForResources();
  EXPECT_FLOAT_EQ(first.nsRequests[0], 5.4e-6f);
  EXPECT_EQ(first.nsRequests[1], 0.0f);
  EXPECT_EQ(first.ssRequests[0], 0.0f);
  EXPECT_FLOAT_EQ(first.ssRequests[1], 5.4e-6f);
  EXPECT_EQ(first.ssRequests[2], 0.0f);
  EXPECT_EQ(vessel.nsRequests, first.nsRequests);
  EXPECT_EQ(vessel.ssRequests, first.ssRequests);

  second.askEnvironmentForResources();
  EXPECT_FLOAT_EQ(vessel.nsRequests[0], 5.4e-6f + 1.08e-5f);
  EXPECT_EQ(vessel.nsRequests[1], 0.0f);
  EXPECT_EQ(vessel.ssRequests, first.ssRequests);
}

TEST_F(PopulationInVessel, ProductsAreSizedByTheVesselAndTheFlowComesFromIt) {
  // Its own set has one specific substrate, yet products are sized by the vessel's three.
  PolymorphPopulation population(&vessel, SubstratesSet(2, 0.0f, 1, 0.0f, 1.0f), 10,
                                 genomeOf({gene(GENE_N, 0, 1)}), 0.1f);
  EXPECT_EQ(population.capturedSS.size(), 1u);
  EXPECT_EQ(population.synthesized.size(), 3u);
  EXPECT_EQ(population.flow, 0.25f);
}

TEST_F(PopulationInVessel, SecretionHandsOverTheLastProductThenSynthesisesAnew) {
  PolymorphPopulation population(&vessel, vessel.substrates, 10,
                                 genomeOf({gene(GENE_N, 0, 1)}, {}, {gene(GENE_P, 1, 2)}), 0.1f,
                                 "SYMBIOTIC", 3.0f, 5e7f, 5e5f);
  // One unit of concentration in a vessel of volume 1.
  const double unit = 0.001 * 6.02e23;
  // Two units of product at specific substrate 1 become concentration 2.0 in the vessel. The
  // product vector is then refilled by new synthesis: 3 × 10 × 2 at the P gene's slot.
  population.synthesized = {0, 2 * unit, 0};
  population.secreteProducts();
  EXPECT_EQ(vessel.substrates.ssConcentrations[0], 0.0f);
  EXPECT_FLOAT_EQ(vessel.substrates.ssConcentrations[1], 2.0f);
  EXPECT_EQ(vessel.substrates.ssConcentrations[2], 0.0f);
  // productivity x cells x mean allele
  EXPECT_EQ(population.synthesized, std::vector<double>({0, 3 * 10 * 2, 0}));
  EXPECT_TRUE(population.secreted);
}

}  // namespace
