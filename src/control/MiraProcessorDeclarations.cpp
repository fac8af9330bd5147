#include "control/MiraProcessor.h"

#include <algorithm>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <variant>

#include <boost/algorithm/string.hpp>

#include "control/AsciiText.h"
#include "control/RunLog.h"
#include "control/PopulationDeclaration.h"
#include "control/ScriptCommand.h"
#include "control/ScriptLine.h"
#include "control/ScriptNumber.h"
#include "control/Settings.h"
#include "populations/PolymorphPopulation.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"
#include "strategies/trophic/SemiInhibitoryIncreaser.h"

// The declaration section of a script: parameters, the substrate set and population blocks.

namespace {

// Traits of the substrate set, in the order the declaration keys set them.
constexpr unsigned int kNsCountTrait = 1, kSsCountTrait = 2, kVolumeTrait = 4,
                       kNsConcentrationsTrait = 8, kSsConcentrationsTrait = 16, kAllTraits = 31;

// The smallest possible code whose strategies come after those of `code`; false when no
// strategies come after them.
bool firstCodeOfLaterStrategies(const PopulationGenomeID& code, PopulationGenomeID& next) {
  constexpr int kLowest = std::numeric_limits<int>::min();
  constexpr int kHighest = std::numeric_limits<int>::max();
  if (code.ts == kHighest && code.ss == kHighest) return false;
  next.ts = code.ss == kHighest ? code.ts + 1 : code.ts;
  next.ss = code.ss == kHighest ? kLowest : code.ss + 1;
  next.n = next.d = next.i = next.v = kLowest;
  next.c.clear();  // the empty list comes first
  return true;
}

enum class Declaration {
  NS_COUNT,
  SS_COUNT,
  VOLUME,
  NS_INFLOW,
  NS_INITIAL,
  SS_INITIAL,
  POPULATION,
  PHAGE
};

const std::map<std::string, Declaration>& structuralKeys() {
  static const std::map<std::string, Declaration> keys = {
      {"NONSPECIFIC", Declaration::NS_COUNT},
      {"NONSPEC", Declaration::NS_COUNT},
      {"NONSPECIFIC SUBSTRATES", Declaration::NS_COUNT},
      {"SPECIFIC", Declaration::SS_COUNT},
      {"SPEC", Declaration::SS_COUNT},
      {"SPECIFIC SUBSTRATES", Declaration::SS_COUNT},
      {"VOLUME", Declaration::VOLUME},
      {"ENV_VOLUME", Declaration::VOLUME},
      {"ENVIRONMENT_VOLUME", Declaration::VOLUME},
      {"COMSUBCONCENTRATION", Declaration::NS_INFLOW},
      {"COMMON SUBSTRATE CONCENTRATION", Declaration::NS_INFLOW},
      {"COMSUB", Declaration::NS_INFLOW},
      {"INFLOW_NS", Declaration::NS_INFLOW},
      {"SUBSTRATES_NS", Declaration::NS_INITIAL},
      {"SUBSTRATES_SS", Declaration::SS_INITIAL},
      {"POPULATION", Declaration::POPULATION},
      {"POP", Declaration::POPULATION},
      {"P", Declaration::POPULATION},
      {"PHAGE_POPULATION", Declaration::PHAGE},
      {"PHAGE", Declaration::PHAGE},
      {"PH", Declaration::PHAGE},
  };
  return keys;
}

bool isOneOf(const std::string& key, std::initializer_list<const char*> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

struct Range {
  double low;
  double high;
  bool lowExcluded = false;
  bool highExcluded = false;

  template <typename T>
  bool holds(T value) const {
    return (lowExcluded ? value > low : value >= low) &&
           (highExcluded ? value < high : value <= high);
  }
};

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// Values a later computation cannot work with are refused when they are read. Random events need
// a beta law's mean fraction in [0, 1] and a dispersion of at least 0, and a random mutation's
// share MIN_POP_SIZE x MUT_DENSITY / size must not be 0 / 0 for a population of 0 cells. A flow
// is the share of the volume renewed per iteration. The genome-size penalty
// MAX_LEVEL x (g/K)^N / (1 + (g b)^N), g = genes / MAX_GENES, b = (K^-N - 1)^(1/N), is a Hill
// curve only for N > 0 and 0 < K < 1 (else b is the root of a negative number or 0), and takes a
// share of the group, so MAX_LEVEL lies in [0, 1]. The trait-optimum strategies divide by C3 and
// SIGMA_X, and take the root of C5 x C2 / C3 x (C4 + allele) + C2^2 / 4, which needs C2, C4 and
// C5 of at least 0. Infection rates are amounts per (phage or cell) x (host or phage) per litre:
// below 0 they would create phages and cells, above 1 an infection of finite sizes can overflow
// (K x phages x hosts / V must be finite whenever phages x hosts / V is), and a lysed cell
// releases at least one phage per unit of virulence. Counts of activating and inhibiting
// substrates are not negative.
Range allowedRange(const std::string& key) {
  if (boost::starts_with(key, "BETA_MEAN_")) return {0, 1};
  if (boost::starts_with(key, "BETA_DISP_")) return {0, kUnbounded};
  if (key == "FLOW") return {0, 1};
  if (isOneOf(key, {"MIN_P_SIZE", "MIN_POP_SIZE", "MIN_POPULATION_SIZE", "MUT_DENSITY",
                    "MUTATION_DENSITY", "PENALTY_N", "PENALTY_MAX_GENES", "KOLCH_SHINDYAL_C3",
                    "KOLCH_SHINDYAL_SIGMA_X", "PHAGE_PER_CELL_NORM", "BURST_NORM"})) {
    return {0, kUnbounded, true};
  }
  if (key == "PENALTY_K") return {0, 1, true, true};
  if (key == "PENALTY_MAX_LEVEL") return {0, 1};
  if (isOneOf(key, {"KOLCH_SHINDYAL_C2", "KOLCH_SHINDYAL_C4", "KOLCH_SHINDYAL_C5", "SIS_ACT",
                    "SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM", "SIS_INH",
                    "SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM"})) {
    return {0, kUnbounded};
  }
  if (isOneOf(key, {"K_N_PHAGE", "INFECTION_RATE", "K_N_P", "PHAGE_LOSS_RATE"})) return {0, 1};
  return {-kUnbounded, kUnbounded};
}

std::string rangeText(const Range& range) {
  std::ostringstream text;
  if (range.high == kUnbounded) {
    text << (range.lowExcluded ? "be greater than " : "be at least ") << range.low;
  } else if (range.lowExcluded || range.highExcluded) {
    text << "lie " << (range.lowExcluded ? "above " : "at or above ") << range.low << " and "
         << (range.highExcluded ? "below " : "at or below ") << range.high;
  } else {
    text << "lie between " << range.low << " and " << range.high;
  }
  return text.str();
}

void warnOutOfRange(unsigned int line, const std::string& key, const Range& range,
                    const std::string& value) {
  RunLog::warn("Warning! Script line ", line, ": ", key, " must ", rangeText(range), ", not ",
               value, " (ignored)");
}

// Reads a value into a copy and stores it only when it lies in the range.
template <typename T>
bool storeInRange(const std::string& text, const Range& range, T& target,
                  bool (*read)(const std::string&, T&), bool& inRange) {
  T value = target;
  if (!read(text, value)) return false;
  inRange = range.holds(value);
  if (inRange) target = value;
  return true;
}

template <typename Map>
std::vector<std::string> namesOf(const Map& registry) {
  std::vector<std::string> names;
  for (const auto& entry : registry) names.push_back(entry.first);
  return names;
}

bool isNsCountKey(const std::string& key) {
  return structuralKeys().at(key) == Declaration::NS_COUNT;
}

}  // namespace

// Where each parameter key stores its value.
struct MiraProcessor::ParameterTable {
  using Target =
      std::variant<float*, double*, int*, float MiraProcessor::*, unsigned MiraProcessor::*>;
  std::map<std::string, Target> targets;
};

const MiraProcessor::ParameterTable& MiraProcessor::parameterTable() {
  static const ParameterTable table{{
      {"MIN_P_SIZE", &Settings::POPULATION_MIN_SIZE},
      {"MIN_POP_SIZE", &Settings::POPULATION_MIN_SIZE},
      {"MIN_POPULATION_SIZE", &Settings::POPULATION_MIN_SIZE},
      {"PENALTY_N", &Settings::PENALTY_N},
      {"PENALTY_K", &Settings::PENALTY_K},
      {"PENALTY_MAX_LEVEL", &Settings::PENALTY_MAX_LEVEL},
      {"PENALTY_MAX_GENES", &Settings::PENALTY_MAX_GENES},
      {"MUT_DENSITY", &Settings::MUTATION_DENSITY},
      {"MUTATION_DENSITY", &Settings::MUTATION_DENSITY},
      {"BETA_MEAN_NS", &Settings::BETA_MEAN_NS},
      {"BETA_DISP_NS", &Settings::BETA_DISP_NS},
      {"BETA_MEAN_SS", &Settings::BETA_MEAN_SS},
      {"BETA_DISP_SS", &Settings::BETA_DISP_SS},
      {"BETA_MEAN_SP", &Settings::BETA_MEAN_SP},
      {"BETA_DISP_SP", &Settings::BETA_DISP_SP},
      {"K_N_PHAGE", &Settings::K_N_PHAGE},
      {"INFECTION_RATE", &Settings::K_N_PHAGE},
      {"K_N_P", &Settings::K_N_P},
      {"PHAGE_LOSS_RATE", &Settings::K_N_P},
      {"PHAGE_PER_CELL_NORM", &Settings::PHAGE_PER_CELL_NORM},
      {"BURST_NORM", &Settings::PHAGE_PER_CELL_NORM},
      {"KOLCH_SHINDYAL_C1", &Settings::KOLCH_SHINDYAL_C1},
      {"KOLCH_SHINDYAL_C2", &Settings::KOLCH_SHINDYAL_C2},
      {"KOLCH_SHINDYAL_C3", &Settings::KOLCH_SHINDYAL_C3},
      {"KOLCH_SHINDYAL_C4", &Settings::KOLCH_SHINDYAL_C4},
      {"KOLCH_SHINDYAL_C5", &Settings::KOLCH_SHINDYAL_C5},
      {"KOLCH_SHINDYAL_X0", &Settings::KOLCH_SHINDYAL_X0},
      {"KOLCH_SHINDYAL_SIGMA_X", &Settings::KOLCH_SHINDYAL_SIGMA_X},
      {"SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM", &SemiInhibitoryIncreaser::numOfActivators},
      {"SIS_ACT", &SemiInhibitoryIncreaser::numOfActivators},
      {"SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM", &SemiInhibitoryIncreaser::numOfInhibitors},
      {"SIS_INH", &SemiInhibitoryIncreaser::numOfInhibitors},
      {"MUT_PROBABILITY", &MiraProcessor::mutProbability},
      {"HOR_PROBABILITY", &MiraProcessor::hgtProbability},
      {"HGT_PROBABILITY", &MiraProcessor::hgtProbability},
      {"HOR_NS_PROBABILITY", &MiraProcessor::hgtNsProbability},
      {"HGT_NS_PROBABILITY", &MiraProcessor::hgtNsProbability},
      {"HGT_NS_PROB", &MiraProcessor::hgtNsProbability},
      {"HOR_SS_PROBABILITY", &MiraProcessor::hgtSsProbability},
      {"HGT_SS_PROBABILITY", &MiraProcessor::hgtSsProbability},
      {"HGT_SS_PROB", &MiraProcessor::hgtSsProbability},
      {"HOR_SP_PROBABILITY", &MiraProcessor::hgtSpProbability},
      {"HGT_SP_PROBABILITY", &MiraProcessor::hgtSpProbability},
      {"HGT_SP_PROB", &MiraProcessor::hgtSpProbability},
      {"GENE_LOSS_PROBABILITY", &MiraProcessor::geneLossProbability},
      {"GENE_LOSS_NS_PROBABILITY", &MiraProcessor::geneLossNsProbability},
      {"GL_NS_PROB", &MiraProcessor::geneLossNsProbability},
      {"GENE_LOSS_SS_PROBABILITY", &MiraProcessor::geneLossSsProbability},
      {"GL_SS_PROB", &MiraProcessor::geneLossSsProbability},
      {"GENE_LOSS_SP_PROBABILITY", &MiraProcessor::geneLossSpProbability},
      {"GL_SP_PROB", &MiraProcessor::geneLossSpProbability},
      {"FLOW", &MiraProcessor::flow},
      {"RANDOM_SEED", &MiraProcessor::randomSeed},
  }};
  return table;
}

std::vector<std::vector<std::string>> MiraProcessor::parameterKeys() {
  std::vector<std::vector<std::string>> groups;
  std::vector<ParameterTable::Target> groupTargets;
  for (const auto& [key, target] : parameterTable().targets) {
    const auto known = std::find(groupTargets.begin(), groupTargets.end(), target);
    if (known != groupTargets.end()) {
      groups[known - groupTargets.begin()].push_back(key);
      continue;
    }
    groupTargets.push_back(target);
    groups.push_back({key});
  }
  std::map<Declaration, std::vector<std::string>> structural;
  for (const auto& [key, declaration] : structuralKeys()) {
    if (declaration != Declaration::POPULATION && declaration != Declaration::PHAGE) {
      structural[declaration].push_back(key);
    }
  }
  for (auto& entry : structural) groups.push_back(std::move(entry.second));
  return groups;
}

std::vector<std::string> MiraProcessor::blockOpeningKeys(bool phage) {
  const Declaration opening = phage ? Declaration::PHAGE : Declaration::POPULATION;
  std::vector<std::string> keys;
  for (const auto& [key, declaration] : structuralKeys()) {
    if (declaration == opening) keys.push_back(key);
  }
  return keys;
}

std::vector<std::string> MiraProcessor::blockKeys(bool phage) {
  return PopulationDeclaration::blockKeys(phage);
}

// Every key the declaration section knows: parameters, structural keys and the keys of the
// population and phage blocks, whose lines the section also reads.
std::vector<std::string> MiraProcessor::declarationKeys() {
  std::vector<std::string> keys = PopulationDeclaration::keys();
  for (const auto& entry : parameterTable().targets) keys.push_back(entry.first);
  for (const auto& entry : structuralKeys()) keys.push_back(entry.first);
  return keys;
}

void MiraProcessor::addSSetTrait(unsigned int trait) { sSetTraits |= trait; }

bool MiraProcessor::isSSetReady() const { return sSetTraits == kAllTraits; }

void MiraProcessor::parseScriptLine(unsigned int index) {
  const std::string& text = scriptLines.at(index);
  if (text.size() < 3) return;
  ScriptLine line(text, true);
  if (line.key.empty() || line.isComment()) return;
  auto structural = structuralKeys().find(line.key);
  if (structural == structuralKeys().end()) return setScalarParameter(line, index);
  if (!line.hasValue) return ScriptLine::warnNoValue(editorLine(index), line.key);
  if (line.valueHoldsEquals) return ScriptLine::warnUnreadable(editorLine(index), line.key, line.value);
  switch (structural->second) {
    case Declaration::NS_COUNT:
    case Declaration::SS_COUNT:
      return declareSubstrateCount(line, index);
    case Declaration::VOLUME:
      return declareVolume(line, index);
    case Declaration::NS_INFLOW:
    case Declaration::NS_INITIAL:
    case Declaration::SS_INITIAL:
      return declareConcentrations(line, index);
    case Declaration::POPULATION:
      return declarePopulation(line, index);
    case Declaration::PHAGE:
      return declarePhage(line, index);
  }
}

void MiraProcessor::setScalarParameter(const ScriptLine& line, unsigned int index) {
  struct ParameterReader {
    MiraProcessor* self;
    const std::string& text;
    Range range;
    bool& inRange;
    bool operator()(float* p) const {
      return storeInRange(text, range, *p, ScriptNumber::readFloat, inRange);
    }
    bool operator()(double* p) const {
      return storeInRange(text, range, *p, ScriptNumber::readDouble, inRange);
    }
    bool operator()(int* p) const {
      return storeInRange(text, range, *p, ScriptNumber::readInt, inRange);
    }
    bool operator()(float MiraProcessor::*p) const {
      return storeInRange(text, range, self->*p, ScriptNumber::readFloat, inRange);
    }
    bool operator()(unsigned MiraProcessor::*p) const {
      return storeInRange(text, range, self->*p, ScriptNumber::readUnsigned, inRange);
    }
  };
  const auto& targets = parameterTable().targets;
  auto target = targets.find(line.key);
  if (target == targets.end()) {
    // The key lists never change: built once, not for every unknown key of every run.
    static const std::vector<std::string> blockKeys = PopulationDeclaration::keys();
    static const std::vector<std::string> knownKeys = declarationKeys();
    if (std::find(blockKeys.begin(), blockKeys.end(), line.key) != blockKeys.end()) return;
    if (ScriptCommand::fromKey(line.key) != ScriptCommand::UNKNOWN) {
      RunLog::warn("Warning! Script line ", editorLine(index), ": ", line.key, " is a command; commands run only after END DECLARE (line ignored)");
      return;
    }
    return keyAdvisor.warnUnknown(editorLine(index), line.key, "key", knownKeys);
  }
  if (!line.hasValue) return ScriptLine::warnNoValue(editorLine(index), line.key);
  if (line.valueHoldsEquals) return ScriptLine::warnUnreadable(editorLine(index), line.key, line.value);
  const Range range = allowedRange(line.key);
  bool inRange = true;
  const ParameterReader reader{this, line.value, range, inRange};
  if (!std::visit(reader, target->second)) return ScriptLine::warnUnreadable(editorLine(index), line.key, line.value);
  if (!inRange) return warnOutOfRange(editorLine(index), line.key, range, line.value);
  if (line.key == "RANDOM_SEED") randomSeedGiven = true;
}

void MiraProcessor::declareSubstrateCount(const ScriptLine& line, unsigned int index) {
  const bool nonspecific = isNsCountKey(line.key);
  // An unreadable count keeps the old one, which then stands as given again.
  int count = nonspecific ? nsNumber : ssNumber;
  if (!ScriptNumber::readInt(line.value, count)) {
    ScriptLine::warnUnreadable(editorLine(index), line.key, line.value);
  }
  if (count < 0 || count > kMaxSubstrates) {
    RunLog::warn("Warning! Script line ", editorLine(index), ": ", line.key, " must be between 0 and ", kMaxSubstrates, ", not ", count, " (line ignored)");
    return;
  }
  if (nonspecific) {
    nsNumber = count;
    nsInflowConcentrations.assign(count, 0.0f);
    nsInitialConcentrations.assign(count, 0.0f);
    addSSetTrait(kNsCountTrait);
  } else {
    ssNumber = count;
    ssInitialConcentrations.assign(count, 0.0f);
    addSSetTrait(kSsCountTrait);
  }
}

void MiraProcessor::declareVolume(const ScriptLine& line, unsigned int index) {
  // An unreadable volume keeps the old one, which then stands as given again.
  float read = volume;
  if (!ScriptNumber::readFloat(line.value, read)) {
    ScriptLine::warnUnreadable(editorLine(index), line.key, line.value);
  }
  // Every concentration is divided by the volume.
  if (read < Settings::EPSYLON) {
    RunLog::warn("Warning! Script line ", editorLine(index), ": ", line.key, " must be at least ", Settings::EPSYLON, ", not ", read, " (line ignored)");
    return;
  }
  volume = read;
  addSSetTrait(kVolumeTrait);
  rebuildSubstratesIfReady();
}

void MiraProcessor::declareConcentrations(const ScriptLine& line, unsigned int index) {
  bool specific = line.key == "SUBSTRATES_SS";
  unsigned int countTrait = specific ? kSsCountTrait : kNsCountTrait;
  if ((sSetTraits & countTrait) == 0) {
    RunLog::warn("Warning! Script line ", editorLine(index), ": ", line.key, " comes before the ", (specific ? "SPECIFIC" : "NONSPECIFIC"), " count (line ignored)");
    return;
  }
  if (specific) {
    readConcentrationList(line, index, ssInitialConcentrations);
    addSSetTrait(kSsConcentrationsTrait);
  } else if (line.key == "SUBSTRATES_NS") {
    readConcentrationList(line, index, nsInitialConcentrations);
    addSSetTrait(kNsConcentrationsTrait);
  } else {
    return readConcentrationList(line, index, nsInflowConcentrations);
  }
  rebuildSubstratesIfReady();
}

void MiraProcessor::readConcentrationList(const ScriptLine& line, unsigned int index,
                                          std::vector<float>& target) {
  std::vector<std::string> tokens;
  // An empty value is an empty list (the way to complete a declaration with no substrates).
  if (!line.value.empty()) {
    tokens = AsciiText::split(line.value, ",");
  }
  // A lone 0 is the natural way to write the concentrations of no substrates.
  float zero = 1;
  if (target.empty() && tokens.size() == 1 && ScriptNumber::readFloat(tokens[0], zero) && zero == 0) {
    return;
  }
  for (std::size_t i = 0; i < tokens.size() && i < target.size(); ++i) {
    if (!ScriptNumber::readFloat(tokens[i], target[i])) {
      ScriptLine::warnUnreadable(editorLine(index), line.key + " element " + std::to_string(i + 1), tokens[i]);
    }
  }
  if (tokens.size() > target.size()) {
    RunLog::warn("Warning! Script line ", editorLine(index), ": ", line.key, " lists ", tokens.size(), " values for ", target.size(), " substrates (the surplus values are ignored)");
  }
}

void MiraProcessor::rebuildSubstratesIfReady() {
  if (!isSSetReady()) return;
  substrates = SubstratesSet(nsNumber, nsInitialConcentrations, ssNumber,
                             ssInitialConcentrations, volume);
}

void MiraProcessor::declarePopulation(const ScriptLine& line, unsigned int index) {
  if (!isSSetReady()) {
    RunLog::warn("Can't initialize population while Substrates Set is undefined.");
    populationBeforeSubstrates = true;
    return;
  }
  unsigned int blockIndex = index + 1;
  if (isNextPopulationNumber(line.value)) return parseScriptPopLines(blockIndex);
  RunLog::warn("Wrong number of a population at line: ", index);
}

void MiraProcessor::declarePhage(const ScriptLine& line, unsigned int index) {
  unsigned int blockIndex = index + 1;
  if (isNextPopulationNumber(line.value)) return parseScriptPhageLines(blockIndex);
  RunLog::warn("Wrong number of a population (phage) at line: ", index);
}

// Cell and phage populations share one numbering, counted from 1; unreadable counts as -1.
bool MiraProcessor::isNextPopulationNumber(const std::string& value) const {
  int number = -1;
  ScriptNumber::readInt(value, number);
  return number > 0 && static_cast<std::size_t>(number) == populations.size() + 1;
}

void MiraProcessor::parseScriptPopLines(unsigned int& index) {
  const unsigned int blockLine = index - 1;
  PopulationDeclaration block(substrates, false, editorLine(blockLine));
  if (!readBlock(block, index, false)) return;
  const PopulationGenome genome = block.genome();
  const std::string number = "P" + std::to_string(populations.size() + 1);
  if (!block.describesViableCells(genome)) {
    report.refusedPopulations.push_back(number + " (no usable N, S or P gene)");
    return;
  }
  const int kin = unknownStrategyKin(genome.genomeID);
  if (kin >= 0) return reportSameGeneSet(kin, blockLine, number);
  const bool added = populations.addNewPopulation(
      genome, block.size, static_cast<float>(block.deathRate), block.cprod, block.cconsNsp,
      block.cconsSp, block.trophicName(), substrates);
  if (!added) return reportSameGeneSet(populations.indexByCode.at(genome.genomeID), blockLine, number);
  populations.populations.back()->setSynthesisStrategy(block.synthesisName());
  warnUnknownStrategy(block.trophicLine, number, "increaser", block.trophicName(),
                      namesOf(IncreasersCollection::increasersMap));
  warnUnknownStrategy(block.synthesisLine, number, "synthesizer", block.synthesisName(),
                      namesOf(SynthesisStrategies::strategiesMap));
}

// Populations are told apart by their genes and strategies. A strategy name the registries do
// not know names no strategy: it cannot set a population apart from one with the same genes.
// The population of another code with the same genes, where one of the two names an unknown
// strategy; -1 for none. Of several, the first in the order of the codes.
int MiraProcessor::unknownStrategyKin(const PopulationGenomeID& code) const {
  const std::map<PopulationGenomeID, int>& index = populations.indexByCode;
  const bool knownStrategies = code.ts >= 0 && code.ss >= 0;
  PopulationGenomeID kin = code;
  // Codes are ordered by their strategies first: one look-up per pair of strategies present.
  auto group = index.begin();
  while (group != index.end()) {
    kin.ts = group->first.ts;
    kin.ss = group->first.ss;
    if ((!knownStrategies || kin.ts < 0 || kin.ss < 0) && kin != code) {
      const auto found = index.find(kin);
      if (found != index.end()) return found->second;
    }
    PopulationGenomeID next;
    if (!firstCodeOfLaterStrategies(group->first, next)) break;
    group = index.lower_bound(next);
  }
  return -1;
}

// Populations are told apart by their genome codes, which hold the genes but not the alleles.
void MiraProcessor::reportSameGeneSet(int existingIndex, unsigned int blockLine,
                                      const std::string& number) {
  const std::string existing = "P" + std::to_string(existingIndex + 1);
  RunLog::warn("Warning! Script line ", editorLine(blockLine), ": population ", number, " has the same gene set as population ", existing, " (populations are told apart by their genes, not their alleles) and was not "
               "created");
  report.refusedPopulations.push_back(number + " (same gene set as " + existing + ")");
}

// The population is kept; without a strategy it neither grows nor synthesises.
void MiraProcessor::warnUnknownStrategy(unsigned int line, const std::string& number,
                                        const char* kind, const std::string& name,
                                        const std::vector<std::string>& known) {
  if (std::find(known.begin(), known.end(), name) != known.end()) return;
  const std::string hint = KeyAdvisor::closest(name, known);
  RunLog::warn("Warning! Script line ", line, ": population ", number, " names the unknown ", kind,
               " ", name, " (known: ", boost::join(known, ", "),
               hint.empty() ? "" : "; did you mean " + hint + "?", "), so its size stays as it is");
}

void MiraProcessor::parseScriptPhageLines(unsigned int& index) {
  const unsigned int blockLine = index - 1;
  PopulationDeclaration block(substrates, true, editorLine(blockLine));
  if (!readBlock(block, index, true)) return;
  // Infection and lysis read the phage's first gene.
  if (block.genes[GENE_V].empty()) {
    RunLog::warn("Warning! Script line ", editorLine(blockLine), ": the phage has no GENE_V gene (phage not created)");
    return;
  }
  if (populations.addPhagePopulation(block.genes[GENE_V], block.size, environment.get())) {
    populations.setOrigin(populations.size() - 1, {"declared", {}});
  }
}

// Reads the block's lines up to its end line and leaves `index` past it. A block the script
// never closes is reported and dropped.
bool MiraProcessor::readBlock(PopulationDeclaration& block, unsigned int& index, bool phage) {
  const unsigned int blockLine = index - 1;
  for (; index < scriptLines.size(); ++index) {
    const std::string& text = scriptLines[index];
    if (ScriptLine::isStructuralLine(text, "END POP") ||
        (phage && ScriptLine::isStructuralLine(text, "END PHAGE"))) {
      ++index;
      return true;
    }
    block.readLine(text, editorLine(index));
  }
  RunLog::warn("Warning! Script line ", editorLine(blockLine), ": the block has no ", (phage ? "END PHAGE" : "END POP"), " line (block dropped)");
  return false;
}
