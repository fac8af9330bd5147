/*
 * Holds the concentrations of nonspecific and specific substrates together with their generated or
 * added names. Molecules taken by cells, inflow, washout and direct edits all change these vectors
 * in place. A count converts to a concentration through the vessel volume. Out-of-range or refused
 * changes print a warning and leave the value as it was. Name lookups are kept in step with the
 * vectors by a shared helper that adds a name, an index and a concentration together.
 */
#include "environment/SubstratesSet.h"

#include <iostream>

#include "control/RunMessages.h"
#include "control/Settings.h"

const float SubstratesSet::MILLI_COEFFIENCY = 0.001f;

namespace {

std::vector<float> fittedConcentrations(const std::vector<float>& given, int count,
                                        const char* kind) {
  std::vector<float> fitted(given);
  if (fitted.size() != static_cast<std::size_t>(count)) {
    RunMessages::out() << "Warning! " << given.size() << ' ' << kind << " concentrations given for "
              << count << ' ' << kind << " substrates (missing ones start at 0, surplus ones are dropped)"
              << std::endl;
    // Giving 2 concentrations for 4 substrates yields {c0, c1, 0, 0}; giving 5 keeps the first 4.
    fitted.resize(count, 0.0f);
  }
  return fitted;
}

void addNamedSubstrate(const std::string& name, float c, int& count,
                       std::map<std::string, int>& indexByName, std::vector<std::string>& names,
                       std::vector<float>& concentrations) {
  // A duplicate name is ignored, so its concentration is not overwritten.
  if (indexByName.count(name) != 0) return;
  indexByName[name] = count;
  names.push_back(name);
  concentrations.push_back(c);
  // count is the caller's nsNumber or ssNumber, so it keeps matching the length of the names.
  ++count;
}

// Applies delta to concentration k unless the result would fall below the zero threshold.
void addConcentration(std::vector<float>& concentrations, int k, float delta,
                      const char* refusal) {
  float updated = concentrations.at(k) + delta;
  // A change that would reach exactly 0 is refused too: concentration 1 with delta -1 gives 0,
  // which is below the threshold.
  if (updated < Settings::EPSYLON) {
    RunMessages::out() << refusal << std::endl;
    return;
  }
  concentrations[k] = updated;
}

}  // namespace

// An empty set with zero volume, so moleculesPerConcentration() returns 0 for it.
SubstratesSet::SubstratesSet() : nsNumber(0), ssNumber(0), volume(0.0f) {}

SubstratesSet::SubstratesSet(int nsNumber, const std::vector<float>& nsConcentrations,
                             int ssNumber, const std::vector<float>& ssConcentrations,
                             float volume)
    : nsNumber(nsNumber < 0 ? 0 : nsNumber),
      ssNumber(ssNumber < 0 ? 0 : ssNumber),
      nsConcentrations(fittedConcentrations(nsConcentrations, this->nsNumber, "NS")),
      ssConcentrations(fittedConcentrations(ssConcentrations, this->ssNumber, "SS")),
      volume(volume) {
  nameSubstrates();
}

SubstratesSet::SubstratesSet(int nsNumber, float nsConcentration, int ssNumber,
                             float ssConcentration, float volume)
    : nsNumber(nsNumber < 0 ? 0 : nsNumber),
      ssNumber(ssNumber < 0 ? 0 : ssNumber),
      nsConcentrations(this->nsNumber, nsConcentration),
      ssConcentrations(this->ssNumber, ssConcentration),
      volume(volume) {
  nameSubstrates();
}

// Generated names are N0, N1 and so on, and S0, S1 and so on. Each name's index is its position.
void SubstratesSet::nameSubstrates() {
  for (int k = 0; k < nsNumber; ++k) {
    nsNames.push_back("N" + std::to_string(k));
    nsIndexByName[nsNames.back()] = k;
  }
  for (int k = 0; k < ssNumber; ++k) {
    ssNames.push_back("S" + std::to_string(k));
    ssIndexByName[ssNames.back()] = k;
  }
}

// A negative index converts to a huge size_t, so at() rejects it too.
std::string SubstratesSet::getNonSpecSubstrateName(int k) const { return nsNames.at(k); }

std::string SubstratesSet::getSpecSubstrateName(int k) const { return ssNames.at(k); }

double SubstratesSet::moleculesPerConcentration() const {
  // volume * MILLI_COEFFIENCY is a float product, then widened: the order is deliberate.
  return volume * MILLI_COEFFIENCY * Settings::N_AVOGADRO;
}

void SubstratesSet::giveMoleculesToCells(float& concentration, double molecules, double factor) {
  // The threshold adds a small slack, so a request within it of everything present still subtracts
  // rather than zeroing.
  double available = concentration * factor + Settings::EPSYLON;
  // Concentration 2 with factor 1000 holds about 2000 molecules; taking 500 leaves 2 − 0.5 = 1.5,
  // and taking 2500 sets it to 0.
  concentration = molecules > available ? 0.0f : static_cast<float>(concentration - molecules / factor);
}

void SubstratesSet::giveNonSpecSubstrateMoleculesToCells(int k, double molecules) {
  giveMoleculesToCells(nsConcentrations.at(k), molecules, moleculesPerConcentration());
}

void SubstratesSet::giveSpecSubstrateMoleculesToCells(int k, double molecules) {
  giveMoleculesToCells(ssConcentrations.at(k), molecules, moleculesPerConcentration());
}

void SubstratesSet::addSpecSubstrateMolecules(int k, double molecules) {
  if (molecules < 0) {
    RunMessages::out() << "Warning! Can not add nonpositive number of molecules (nothing done)\n";
    return;
  }
  if (k < 0 || k >= ssNumber) {
    RunMessages::out() << "Warning! Wrong substrate number: " << k << " (nothing done)" << std::endl;
    return;
  }
  // Converts molecules back to concentration with the same factor used for taking them, so adding
  // and then taking n molecules returns the start.
  ssConcentrations[k] += molecules / moleculesPerConcentration();
}

void SubstratesSet::emulateNonSpecSubstratesFlow(const std::vector<float>& inflow, float part) {
  // The part is the share of the volume replaced, checked to lie in the zero threshold to 1.
  if (part < Settings::EPSYLON) {
    RunMessages::out() << "Warning! The substituted volume is less than ZERO (nothing done)\n";
    return;
  }
  if (part > 1) {
    RunMessages::out() << "Warning! The substituted volume is greater then TOTAL VOLUME (nothing done)\n";
    return;
  }
  for (int k = 0; k < nsNumber; ++k) {
    float& c = nsConcentrations[k];
    // Moves the concentration toward the inflow value by the part: c 4, inflow 10 and part 0.1
    // give 4.6.
    c = c + (inflow.at(k) - c) * part;
    // A negative result is still stored; only the warning marks it.
    if (c < 0) {
      RunMessages::out() << "Warning! SubstratesSet::substituteVolumeIn: resulting concentration less than ZERO!\n";
    }
  }
}

void SubstratesSet::leakSpecSubstrateByFlow(float part) {
  if (part < 0 || part > 1) {
    RunMessages::out() << "Warning! Leaked volume part is OUT OF RANGE ([0,1]) : " << part
              << " (nothing done)" << std::endl;
    return;
  }
  // Each concentration keeps 1 − part of itself: part 0.25 turns 8 into 6. Part 0 leaves all
  // unchanged.
  for (float& c : ssConcentrations) c = c - part * c;
}

void SubstratesSet::leakSpecSubstrateByFlow(int k, float part) {
  if (k < 0 || k >= ssNumber) {
    RunMessages::out() << "Warning! Wrong number of substrate: " << k << " (nothing done)" << std::endl;
    return;
  }
  if (part < 0 || part > 1) {
    RunMessages::out() << "Warning! Leaked volume part is OUT OF RANGE ([0,1]) : " << part
              << " (nothing done)" << std::endl;
    return;
  }
  ssConcentrations[k] = ssConcentrations[k] - part * ssConcentrations[k];
}

// No range or sign check beyond at(), which throws on a bad index.
void SubstratesSet::rawSetSpecConcentration(int k, float c) { ssConcentrations.at(k) = c; }

void SubstratesSet::rawSetNonSpecConcentration(int k, float c) { nsConcentrations.at(k) = c; }

void SubstratesSet::addNewNonSpecSubstrate(std::string name, float c) {
  // The count passed is nsNumber itself, which the helper increments.
  addNamedSubstrate(name, c, nsNumber, nsIndexByName, nsNames, nsConcentrations);
}

void SubstratesSet::addNewSpecSubstrate(std::string name, float c) {
  addNamedSubstrate(name, c, ssNumber, ssIndexByName, ssNames, ssConcentrations);
}

// The index goes straight to at(), so a bad index throws rather than warning.
void SubstratesSet::addNonSpecSubstrateConcentration(int k, float delta) {
  addConcentration(nsConcentrations, k, delta,
                   "Warning! Can not decrease NS concentration lower ZERO (Nothing is done)");
}

void SubstratesSet::addSpecSubstrateConcentration(int k, float delta) {
  addConcentration(ssConcentrations, k, delta,
                   "Warning! Can not decrease SS concentration lower ZERO (Nothing is done)");
}

void SubstratesSet::addNonSpecSubstrateConcentration(std::string name, float delta) {
  // Only names in the index map are found, either generated or added through addNew*.
  auto found = nsIndexByName.find(name);
  if (found == nsIndexByName.end()) {
    RunMessages::out() << "Error! No such substrate \"" << name << "\" in the environment!" << std::endl;
    return;
  }
  addNonSpecSubstrateConcentration(found->second, delta);
}

void SubstratesSet::addSpecSubstrateConcentration(std::string name, float delta) {
  auto found = ssIndexByName.find(name);
  if (found == ssIndexByName.end()) {
    RunMessages::out() << "Error! No such substrate \"" << name << "\" in the environment!" << std::endl;
    return;
  }
  addSpecSubstrateConcentration(found->second, delta);
}
