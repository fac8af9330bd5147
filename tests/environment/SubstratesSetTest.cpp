/*
 * Tests SubstratesSet, which keeps concentrations for nonspecific (N) and specific (S) substrates
 * in one vessel volume, with names N0, N1 and S0, S1 mapped to indices both ways. The constructors
 * take each kind's count and either a concentration list or one shared value, then the volume.
 * Molecule transfers convert through the volume, so with volume v one unit of concentration is v
 * times 6.02e20 molecules. Bad indices make the checked accessors throw std::out_of_range, while
 * the flow, leak, molecule-adding and by-name methods print a warning to std::cerr and change
 * nothing; CerrCapture collects that text so each test can compare it whole.
 */
#include "environment/SubstratesSet.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "support/CerrCapture.h"

namespace {

TEST(SubstratesSet, NamesSubstratesByIndexAndCopiesTheGivenConcentrations) {
  // The list form copies the concentrations; names are generated from the index, not supplied by
  // the caller.
  SubstratesSet set(2, {1.0f, 2.0f}, 1, {0.5f}, 10.0f);
  EXPECT_EQ(set.nsNames, std::vector<std::string>({"N0", "N1"}));
  EXPECT_EQ(set.getSpecSubstrateName(0), "S0");
  EXPECT_EQ(set.nsIndexByName.at("N1"), 1);
  EXPECT_EQ(set.ssIndexByName.at("S0"), 0);
  EXPECT_EQ(set.getNonSpecConcentration(1), 2.0f);
  EXPECT_EQ(set.getSpecConcentration(0), 0.5f);
  EXPECT_EQ(set.volume, 10.0f);

  // The scalar form gives every substrate of a kind the same concentration.
  SubstratesSet uniform(3, 4.0f, 2, 0.25f, 1.0f);
  EXPECT_EQ(uniform.nsConcentrations, std::vector<float>(3, 4.0f));
  EXPECT_EQ(uniform.ssConcentrations, std::vector<float>(2, 0.25f));
  EXPECT_EQ(uniform.ssNames, std::vector<std::string>({"S0", "S1"}));
}

TEST(SubstratesSet, ConcentrationListsAreFittedToTheCounts) {
  CerrCapture capture;
  // A short list is padded with zeros and a long one cut to the count, each with one warning that
  // names both sizes.
  SubstratesSet set(3, {1.0f}, 1, {0.5f, 7.0f}, 1.0f);
  EXPECT_EQ(set.nsConcentrations, std::vector<float>({1, 0, 0}));
  EXPECT_EQ(set.ssConcentrations, std::vector<float>({0.5}));
  EXPECT_EQ(capture.text(),
            "Warning! 1 NS concentrations given for 3 NS substrates (missing ones start at 0, "
            "surplus ones are dropped)\n"
            "Warning! 2 SS concentrations given for 1 SS substrates (missing ones start at 0, "
            "surplus ones are dropped)\n");
}

TEST(SubstratesSet, CheckedAccessorsThrowOutOfRange) {
  SubstratesSet set(1, 1.0f, 1, 1.0f, 1.0f);
  // Each failing call throws before writing, so both concentrations are still 1 afterwards.
  EXPECT_THROW(set.getNonSpecSubstrateName(1), std::out_of_range);
  EXPECT_THROW(set.getSpecSubstrateName(-1), std::out_of_range);
  EXPECT_THROW(set.giveNonSpecSubstrateMoleculesToCells(1, 1.0), std::out_of_range);
  EXPECT_THROW(set.giveSpecSubstrateMoleculesToCells(-1, 1.0), std::out_of_range);
  EXPECT_THROW(set.rawSetSpecConcentration(1, 1.0f), std::out_of_range);
  EXPECT_THROW(set.rawSetNonSpecConcentration(-1, 1.0f), std::out_of_range);
  EXPECT_THROW(set.addNonSpecSubstrateConcentration(2, 1.0f), std::out_of_range);
  EXPECT_THROW(set.addSpecSubstrateConcentration(1, 1.0f), std::out_of_range);
  EXPECT_EQ(set.nsConcentrations, std::vector<float>({1}));
  EXPECT_EQ(set.ssConcentrations, std::vector<float>({1}));
}

// With volume 1, one unit of concentration is 6.02e20 molecules.
TEST(SubstratesSet, CellsTakeMoleculesUpToWhatIsThere) {
  SubstratesSet set(1, 1.0f, 1, 1.0f, 1.0f);
  // 3.01e20 molecules is half of 6.02e20, so the concentration falls from 1 to 0.5.
  set.giveNonSpecSubstrateMoleculesToCells(0, 3.01e20);
  EXPECT_NEAR(set.nsConcentrations[0], 0.5f, 1e-6);
  // Asking for 7e20 when only 6.02e20 are there leaves the concentration at 0, not below it.
  set.giveSpecSubstrateMoleculesToCells(0, 7e20);
  EXPECT_EQ(set.ssConcentrations[0], 0.0f);
  // The raw setter writes the value as given; taking one unit's worth from 2 then leaves 1.
  set.rawSetSpecConcentration(0, 2.0f);
  set.giveSpecSubstrateMoleculesToCells(0, 6.02e20);
  EXPECT_NEAR(set.ssConcentrations[0], 1.0f, 1e-6);
}

TEST(SubstratesSet, SecretedMoleculesRaiseTheSpecificConcentration) {
  SubstratesSet set(0, 0.0f, 1, 0.0f, 2.0f);
  CerrCapture capture;
  // Volume 2 doubles the molecules per unit of concentration, so 6.02e20 molecules raise it by
  // 0.5.
  set.addSpecSubstrateMolecules(0, 6.02e20);
  EXPECT_NEAR(set.ssConcentrations[0], 0.5f, 1e-6);
  // Neither the zero nor the negative count changes the concentration, and the capture below holds
  // a single nonpositive-count warning for the two calls.
  set.addSpecSubstrateMolecules(0, 0.0);
  set.addSpecSubstrateMolecules(0, -1.0);
  set.addSpecSubstrateMolecules(5, 1.0);
  set.addSpecSubstrateMolecules(-1, 1.0);
  EXPECT_NEAR(set.ssConcentrations[0], 0.5f, 1e-6);
  EXPECT_EQ(capture.text(),
            "Warning! Can not add nonpositive number of molecules (nothing done)\n"
            "Warning! Wrong substrate number: 5 (nothing done)\n"
            "Warning! Wrong substrate number: -1 (nothing done)\n");
}

TEST(SubstratesSet, FlowRenewsAPartOfTheVolumeWithInflowMedium) {
  SubstratesSet set(2, 0.0f, 0, 0.0f, 1.0f);
  // Flow f replaces that share of the volume with inflow medium, c + f * (inflow - c): with f =
  // 0.1, 0 becomes 1 and 20 becomes 19.
  set.nsConcentrations = {0.0f, 20.0f};
  CerrCapture capture;
  set.emulateNonSpecSubstratesFlow({10.0f, 10.0f}, 0.1f);
  EXPECT_FLOAT_EQ(set.nsConcentrations[0], 1.0f);
  EXPECT_FLOAT_EQ(set.nsConcentrations[1], 19.0f);
  // Flows of 0 and 1.5 are both refused with a warning. Flow 1 replaces the whole volume, so the
  // negative inflow is copied in as it is, with a warning that the result is below zero.
  set.emulateNonSpecSubstratesFlow({10.0f, 10.0f}, 0.0f);
  set.emulateNonSpecSubstratesFlow({10.0f, 10.0f}, 1.5f);
  set.emulateNonSpecSubstratesFlow({-10.0f, 10.0f}, 1.0f);
  EXPECT_EQ(set.nsConcentrations, std::vector<float>({-10, 10}));
  EXPECT_EQ(capture.text(),
            "Warning! The substituted volume is less than ZERO (nothing done)\n"
            "Warning! The substituted volume is greater then TOTAL VOLUME (nothing done)\n"
            "Warning! SubstratesSet::substituteVolumeIn: resulting concentration less than "
            "ZERO!\n");
  // An inflow list shorter than the substrate count throws instead of reading past it.
  EXPECT_THROW(set.emulateNonSpecSubstratesFlow({1.0f}, 0.5f), std::out_of_range);
}

TEST(SubstratesSet, FlowWashesOutSpecificSubstrates) {
  SubstratesSet set(0, 0.0f, 2, 0.0f, 1.0f);
  set.ssConcentrations = {4.0f, 8.0f};
  CerrCapture capture;
  // Washout multiplies each concentration by 1 - flow: 4 and 8 become 3 and 6.
  set.leakSpecSubstrateByFlow(0.25f);
  EXPECT_EQ(set.ssConcentrations, std::vector<float>({3, 6}));
  set.leakSpecSubstrateByFlow(-0.1f);
  set.leakSpecSubstrateByFlow(1.5f);
  // The indexed form leaks one substrate only, 6 * 0.5 = 3; the unindexed form applies the share
  // to every specific substrate.
  set.leakSpecSubstrateByFlow(1, 0.5f);
  EXPECT_EQ(set.ssConcentrations, std::vector<float>({3, 3}));
  // A bad index or share is refused; a share of exactly 1 empties every specific substrate.
  set.leakSpecSubstrateByFlow(2, 0.5f);
  set.leakSpecSubstrateByFlow(0, 2.0f);
  set.leakSpecSubstrateByFlow(1.0f);
  EXPECT_EQ(set.ssConcentrations, std::vector<float>({0, 0}));
  EXPECT_EQ(capture.text(),
            "Warning! Leaked volume part is OUT OF RANGE ([0,1]) : -0.1 (nothing done)\n"
            "Warning! Leaked volume part is OUT OF RANGE ([0,1]) : 1.5 (nothing done)\n"
            "Warning! Wrong number of substrate: 2 (nothing done)\n"
            "Warning! Leaked volume part is OUT OF RANGE ([0,1]) : 2 (nothing done)\n");
}

TEST(SubstratesSet, NewSubstratesTakeTheNextIndexOnce) {
  SubstratesSet set(1, 1.0f, 0, 0.0f, 1.0f);
  // A new name takes the next index, while the existing name N0 is ignored, so the count stays 2
  // and N0 keeps 1.
  set.addNewNonSpecSubstrate("glucose", 3.0f);
  set.addNewNonSpecSubstrate("N0", 9.0f);
  // Specific substrates are numbered on their own sequence, starting at 0 here.
  set.addNewSpecSubstrate("acetate", 2.0f);
  EXPECT_EQ(set.nsNumber, 2);
  EXPECT_EQ(set.nsNames, std::vector<std::string>({"N0", "glucose"}));
  EXPECT_EQ(set.nsConcentrations, std::vector<float>({1, 3}));
  EXPECT_EQ(set.nsIndexByName.at("glucose"), 1);
  EXPECT_EQ(set.ssNumber, 1);
  EXPECT_EQ(set.ssIndexByName.at("acetate"), 0);
  EXPECT_EQ(set.getSpecConcentration(0), 2.0f);
}

TEST(SubstratesSet, ConcentrationChangesMayNotReachZero) {
  SubstratesSet set(1, 1.0f, 1, 2.0f, 1.0f);
  CerrCapture capture;
  // A change that would bring a concentration to zero or below is refused whole: 1 + 0.5 = 1.5,
  // then -1.5 would give exactly 0 and is refused, and +1 makes 2.5; on S0, 2 - 1 = 1 and the
  // second -1 is refused.
  set.addNonSpecSubstrateConcentration(0, 0.5f);
  set.addNonSpecSubstrateConcentration(0, -1.5f);
  set.addSpecSubstrateConcentration("S0", -1.0f);
  set.addSpecSubstrateConcentration("S0", -1.0f);
  set.addNonSpecSubstrateConcentration("N0", 1.0f);
  // Unknown names print an error and change nothing.
  set.addNonSpecSubstrateConcentration("N7", 1.0f);
  set.addSpecSubstrateConcentration("glucose", 1.0f);
  EXPECT_EQ(set.nsConcentrations, std::vector<float>({2.5}));
  EXPECT_EQ(set.ssConcentrations, std::vector<float>({1}));
  EXPECT_EQ(capture.text(),
            "Warning! Can not decrease NS concentration lower ZERO (Nothing is done)\n"
            "Warning! Can not decrease SS concentration lower ZERO (Nothing is done)\n"
            "Error! No such substrate \"N7\" in the environment!\n"
            "Error! No such substrate \"glucose\" in the environment!\n");
}

TEST(SubstratesSet, CopiesAreIndependent) {
  SubstratesSet original(1, 1.0f, 1, 1.0f, 1.0f);
  // Copy construction and copy assignment both give independent storage: changing either copy
  // leaves the original as it was.
  SubstratesSet copy(original);
  SubstratesSet assigned;
  assigned = original;
  copy.rawSetNonSpecConcentration(0, 5.0f);
  assigned.addNewSpecSubstrate("extra", 1.0f);
  EXPECT_EQ(original.nsConcentrations, std::vector<float>({1}));
  EXPECT_EQ(original.ssNumber, 1);
  EXPECT_EQ(assigned.ssNumber, 2);
  EXPECT_EQ(copy.nsConcentrations, std::vector<float>({5}));
}

}  // namespace
