#pragma once

#include <map>
#include <string>
#include <vector>

#include "MicrocosmExport.h"

// The substrates of the vessel: nonspecific substrates (NS, fed by the inflow) named N0, N1, ...
// and specific substrates (SS, produced by populations) named S0, S1, ..., with their current
// concentrations and the volume that turns concentrations into molecules:
//   molecules = concentration * volume * MILLI_COEFFIENCY * Settings::N_AVOGADRO.
// Value type: the environment keeps its own copy. Refused changes write a message to the
// standard error stream and leave the concentrations unchanged; checked index errors throw
// std::out_of_range. Not thread-safe.
class MICROCOSM_EXPORT SubstratesSet {
 public:
  static const float MILLI_COEFFIENCY;

  SubstratesSet();
  // The counts decide how many substrates exist; a concentration list of another length is
  // fitted to its count (missing concentrations start at 0) with a warning.
  SubstratesSet(int nsNumber, const std::vector<float>& nsConcentrations, int ssNumber,
                const std::vector<float>& ssConcentrations, float volume);
  SubstratesSet(int nsNumber, float nsConcentration, int ssNumber, float ssConcentration,
                float volume);

  // Unchecked: callers pass valid indices.
  float getNonSpecConcentration(int k) const { return nsConcentrations[k]; }
  float getSpecConcentration(int k) const { return ssConcentrations[k]; }
  // Checked: throw std::out_of_range.
  std::string getNonSpecSubstrateName(int k) const;
  std::string getSpecSubstrateName(int k) const;

  // Remove molecules taken by cells; taking more than is there empties the substrate.
  void giveNonSpecSubstrateMoleculesToCells(int k, double molecules);
  void giveSpecSubstrateMoleculesToCells(int k, double molecules);
  // Add molecules secreted by cells.
  void addSpecSubstrateMolecules(int k, double molecules);
  // Replace the share `part` of the volume by medium with NS concentrations `inflow`.
  void emulateNonSpecSubstratesFlow(const std::vector<float>& inflow, float part);
  // Wash out the share `part` (in [0, 1]) of every SS substrate, or of SS substrate k.
  void leakSpecSubstrateByFlow(float part);
  void leakSpecSubstrateByFlow(int k, float part);
  // Set a concentration (buffered substrates); index checked.
  void rawSetSpecConcentration(int k, float c);
  void rawSetNonSpecConcentration(int k, float c);

  void addNewNonSpecSubstrate(std::string name, float c);
  void addNewSpecSubstrate(std::string name, float c);
  void addNonSpecSubstrateConcentration(int k, float delta);
  void addSpecSubstrateConcentration(int k, float delta);
  void addNonSpecSubstrateConcentration(std::string name, float delta);
  void addSpecSubstrateConcentration(std::string name, float delta);

  int nsNumber;
  int ssNumber;
  std::map<std::string, int> nsIndexByName;
  std::map<std::string, int> ssIndexByName;
  std::vector<std::string> nsNames;
  std::vector<std::string> ssNames;
  std::vector<float> nsConcentrations;
  std::vector<float> ssConcentrations;
  float volume;

 private:
  // Molecules per unit of concentration in the vessel.
  double moleculesPerConcentration() const;
  static void giveMoleculesToCells(float& concentration, double molecules, double factor);
  void nameSubstrates();
};
