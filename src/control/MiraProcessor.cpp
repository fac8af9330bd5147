#include "control/MiraProcessor.h"

#include <fstream>
#include <iostream>
#include <map>
#include <variant>

#include <boost/algorithm/string.hpp>

#include "control/ScriptCommand.h"
#include "control/ScriptLine.h"
#include "control/ScriptNumber.h"
#include "control/Settings.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"
#include "strategies/trophic/SemiInhibitoryIncreaser.h"

namespace {

// Traits of the substrate set, in the order the declaration keys set them.
constexpr unsigned int NS_COUNT = 1, SS_COUNT = 2, VOLUME = 4, NS_CONCENTRATIONS = 8,
                       SS_CONCENTRATIONS = 16, ALL_TRAITS = 31;

enum class Declaration { NS_COUNT, SS_COUNT, VOLUME, CONCENTRATIONS, POPULATION, PHAGE };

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
      {"COMSUBCONCENTRATION", Declaration::CONCENTRATIONS},
      {"COMMON SUBSTRATE CONCENTRATION", Declaration::CONCENTRATIONS},
      {"COMSUB", Declaration::CONCENTRATIONS},
      {"INFLOW_NS", Declaration::CONCENTRATIONS},
      {"SUBSTRATES_NS", Declaration::CONCENTRATIONS},
      {"SUBSTRATES_SS", Declaration::CONCENTRATIONS},
      {"POPULATION", Declaration::POPULATION},
      {"POP", Declaration::POPULATION},
      {"P", Declaration::POPULATION},
      {"PHAGE_POPULATION", Declaration::PHAGE},
      {"PHAGE", Declaration::PHAGE},
      {"PH", Declaration::PHAGE},
  };
  return keys;
}

bool isNsCountKey(const std::string& key) {
  return structuralKeys().at(key) == Declaration::NS_COUNT;
}

}  // namespace

MiraProcessor::MiraProcessor(int) : scriptLines{" "} { initRegistries(); }

MiraProcessor::MiraProcessor(Table* capturedNS, Table* capturedSS, Table* synthesized)
    : capturedNSTable(capturedNS), capturedSSTable(capturedSS), synthesizedTable(synthesized) {
  initRegistries();
}

// Every processor rescans the plug-in folders of the working directory it starts in.
void MiraProcessor::initRegistries() {
  IncreasersCollection::initCollection();
  SynthesisStrategies::initStrategies();
  std::cerr << "CONSTR" << std::endl;
}

void MiraProcessor::processFileScript(std::string path) {
  scriptLines.clear();
  std::ifstream in(path);
  if (!in) std::cerr << "Script error: cannot open the script file \"" << path << "\"" << std::endl;
  std::string line;
  while (std::getline(in, line)) {
    // Scripts written on Windows end their lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 3) scriptLines.push_back(line);
  }
  processScript();
}

void MiraProcessor::processScript(const std::vector<std::string>& lines) {
  scriptLines = lines;
  processScript();
}

void MiraProcessor::processScript() {
  resetProbabilities();
  std::size_t index = findStructuralLine("DECLARE", 0);
  if (index == scriptLines.size()) {
    std::cerr << "Script error: no DECLARE line in the script" << std::endl;
    return;
  }
  sSetTraits = 0;
  for (++index; index < scriptLines.size(); ++index) {
    if (ScriptLine::isStructuralLine(scriptLines[index], "END DECLARE")) {
      initialization();
      ++index;
      break;
    }
    parseScriptLine(index);
  }
  iteration = 0;
  for (; index < scriptLines.size(); ++index) parseScriptCalcLine(index);
}

void MiraProcessor::initialization() {
  const std::size_t count = substrates.nsNumber;
  nsPatternStart.assign(count, NO_PATTERN);
  nsPatternConcentrations.assign(count, {});
  nsPatternDurations.assign(count, {});
  nsPatternPeriod.assign(count, 0);
}

// The iteration itself needs the vessel and its populations; without them there is nothing
// to iterate.
void MiraProcessor::directProcess(int) {}

void MiraProcessor::stochasticProcess(int) {}

void MiraProcessor::resetProbabilities() {
  mutProbability = hgtProbability = hgtNsProbability = hgtSsProbability = hgtSpProbability = 0;
  geneLossProbability = geneLossNsProbability = geneLossSsProbability = geneLossSpProbability = 0;
}

std::size_t MiraProcessor::findStructuralLine(const std::string& words, std::size_t from) const {
  while (from < scriptLines.size() && !ScriptLine::isStructuralLine(scriptLines[from], words)) {
    ++from;
  }
  return from;
}

// Declared populations are kept by the population set, which this processor does not hold yet.
std::size_t MiraProcessor::populationCount() const { return 0; }

void MiraProcessor::addSSetTrait(unsigned int trait) { sSetTraits |= trait; }

bool MiraProcessor::isSSetReady() const { return sSetTraits == ALL_TRAITS; }

// ---------------------------------------------------------------------------------------------
// Declaration section

void MiraProcessor::parseScriptLine(unsigned int index) {
  const std::string& text = scriptLines.at(index);
  if (text.size() < 3) return;
  ScriptLine line(text, true);
  if (line.key.empty() || line.isComment()) return;
  auto structural = structuralKeys().find(line.key);
  if (structural == structuralKeys().end()) return setScalarParameter(line, index);
  if (!line.hasValue) return warnNoValue(index, line.key);
  switch (structural->second) {
    case Declaration::NS_COUNT:
    case Declaration::SS_COUNT:
      return declareSubstrateCount(line, index);
    case Declaration::VOLUME:
      return declareVolume(line, index);
    case Declaration::CONCENTRATIONS:
      return declareConcentrations(line, index);
    case Declaration::POPULATION:
      return declarePopulation(line, index);
    case Declaration::PHAGE:
      return declarePhage(line, index);
  }
}

void MiraProcessor::setScalarParameter(const ScriptLine& line, unsigned int index) {
  using Target = std::variant<float*, double*, int*, float MiraProcessor::*>;
  static const std::map<std::string, Target> targets = {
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
  };
  auto target = targets.find(line.key);
  if (target == targets.end()) return;  // unknown keys are ignored
  if (!line.hasValue) return warnNoValue(index, line.key);
  struct Reader {
    MiraProcessor* self;
    const std::string& text;
    bool operator()(float* p) const { return ScriptNumber::readFloat(text, *p); }
    bool operator()(double* p) const { return ScriptNumber::readDouble(text, *p); }
    bool operator()(int* p) const { return ScriptNumber::readInt(text, *p); }
    bool operator()(float MiraProcessor::*p) const { return ScriptNumber::readFloat(text, self->*p); }
  };
  if (!std::visit(Reader{this, line.value}, target->second)) {
    warnUnreadable(index, line.key, line.value);
  }
}

void MiraProcessor::declareSubstrateCount(const ScriptLine& line, unsigned int index) {
  int count = 0;
  if (!ScriptNumber::readInt(line.value, count)) return warnUnreadable(index, line.key, line.value);
  if (count < 0 || count > MAX_SUBSTRATES) {
    std::cerr << "Warning! Script line " << index << ": " << line.key << " must be between 0 and "
              << MAX_SUBSTRATES << ", not " << count << " (line ignored)" << std::endl;
    return;
  }
  if (isNsCountKey(line.key)) {
    nsNumber = count;
    nsInflowConcentrations.assign(count, 0.0f);
    nsInitialConcentrations.assign(count, 0.0f);
    addSSetTrait(NS_COUNT);
  } else {
    ssNumber = count;
    ssInitialConcentrations.assign(count, 0.0f);
    addSSetTrait(SS_COUNT);
  }
}

void MiraProcessor::declareVolume(const ScriptLine& line, unsigned int index) {
  float read = 0;
  if (!ScriptNumber::readFloat(line.value, read)) return warnUnreadable(index, line.key, line.value);
  // Every concentration is divided by the volume.
  if (read < Settings::EPSYLON) {
    std::cerr << "Warning! Script line " << index << ": " << line.key << " must be at least "
              << Settings::EPSYLON << ", not " << read << " (line ignored)" << std::endl;
    return;
  }
  volume = read;
  addSSetTrait(VOLUME);
  rebuildSubstratesIfReady();
}

void MiraProcessor::declareConcentrations(const ScriptLine& line, unsigned int index) {
  bool specific = line.key == "SUBSTRATES_SS";
  unsigned int countTrait = specific ? SS_COUNT : NS_COUNT;
  if ((sSetTraits & countTrait) == 0) {
    std::cerr << "Warning! Script line " << index << ": " << line.key << " comes before the "
              << (specific ? "SPECIFIC" : "NONSPECIFIC") << " count (line ignored)" << std::endl;
    return;
  }
  if (specific) {
    readConcentrationList(line, index, ssInitialConcentrations);
    addSSetTrait(SS_CONCENTRATIONS);
  } else if (line.key == "SUBSTRATES_NS") {
    readConcentrationList(line, index, nsInitialConcentrations);
    addSSetTrait(NS_CONCENTRATIONS);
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
    boost::split(tokens, line.value, boost::is_any_of(","), boost::token_compress_on);
  }
  for (std::size_t i = 0; i < tokens.size() && i < target.size(); ++i) {
    if (!ScriptNumber::readFloat(tokens[i], target[i])) {
      warnUnreadable(index, line.key + " element " + std::to_string(i + 1), tokens[i]);
    }
  }
  if (tokens.size() > target.size()) {
    std::cerr << "Warning! Script line " << index << ": " << line.key << " lists "
              << tokens.size() << " values for " << target.size()
              << " substrates (the surplus values are ignored)" << std::endl;
  }
}

void MiraProcessor::rebuildSubstratesIfReady() {
  if (!isSSetReady()) return;
  substrates = SubstratesSet(nsNumber, nsInitialConcentrations, ssNumber,
                             ssInitialConcentrations, volume);
}

void MiraProcessor::declarePopulation(const ScriptLine& line, unsigned int index) {
  if (!isSSetReady()) {
    std::cerr << "Can't initialize population while Substrates Set is undefined." << std::endl;
    return;
  }
  unsigned int blockIndex = index + 1;
  if (isNextPopulationNumber(line.value)) return parseScriptPopLines(blockIndex);
  std::cerr << "Wrong number of a population at line: " << index << std::endl;
}

void MiraProcessor::declarePhage(const ScriptLine& line, unsigned int index) {
  unsigned int blockIndex = index + 1;
  if (isNextPopulationNumber(line.value)) return parseScriptPhageLines(blockIndex);
  std::cerr << "Wrong number of a population (phage) at line: " << index << std::endl;
}

// Cell and phage populations share one numbering, counted from 1; unreadable counts as -1.
bool MiraProcessor::isNextPopulationNumber(const std::string& value) const {
  int number = -1;
  ScriptNumber::readInt(value, number);
  return number > 0 && static_cast<std::size_t>(number) == populationCount() + 1;
}

// The blocks build populations once the population set is part of the processor; until then
// a block is read to its end line and has no effect.
void MiraProcessor::parseScriptPopLines(unsigned int& index) { skipBlock(index, false); }

void MiraProcessor::parseScriptPhageLines(unsigned int& index) { skipBlock(index, true); }

void MiraProcessor::skipBlock(unsigned int& index, bool endsAtEndPhage) const {
  for (; index < scriptLines.size(); ++index) {
    const std::string& text = scriptLines[index];
    if (ScriptLine::isStructuralLine(text, "END POP") ||
        (endsAtEndPhage && ScriptLine::isStructuralLine(text, "END PHAGE"))) {
      ++index;
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Command section

void MiraProcessor::parseScriptCalcLine(unsigned int index) {
  const std::string& text = scriptLines.at(index);
  if (text.size() < 3) return;
  ScriptLine line(text, false);
  if (line.key.empty() || line.isComment()) return;
  ScriptCommand::Kind command = ScriptCommand::fromKey(line.key);
  if (command == ScriptCommand::UNKNOWN || command == ScriptCommand::SET_MPS) return;
  if (!line.hasValue) return warnNoValue(index, line.key);
  int count = 0;
  switch (command) {
    case ScriptCommand::ITERATE:
      if (readIterationCount(line, index, count)) directProcess(count);
      return;
    case ScriptCommand::S_ITERATE:
      if (readIterationCount(line, index, count)) stochasticProcess(count);
      return;
    case ScriptCommand::MUTATION:
      return parseMutationInstruction(line.value);
    case ScriptCommand::HGT:
      return parseHGTInstruction(line.value);
    case ScriptCommand::GENE_LOSS:
      return parseGeneLossInstruction(line.value);
    case ScriptCommand::SET_NS:
      return setNonSpecificInflow(line.value);
    case ScriptCommand::SET_FLOW:
      return setFlow(line.value);
    case ScriptCommand::BUFFER_ON:
      return bufferOn(line.value);
    case ScriptCommand::BUFFER_OFF:
      return bufferOff(line.value);
    case ScriptCommand::NS_PATTERN:
      return parseNSPatternInstruction(line.value);
    case ScriptCommand::ADD_PHAGE:
      return parseAddPhageInstruction(line.value);
    case ScriptCommand::SET_KOLCH_SHIND_XOPT:
      return setKolchShindXopt(line.value);
    case ScriptCommand::UNKNOWN:
    case ScriptCommand::SET_MPS:
      return;
  }
}

bool MiraProcessor::readIterationCount(const ScriptLine& line, unsigned int index, int& count) {
  if (ScriptNumber::readInt(line.value, count)) return true;
  warnUnreadable(index, line.key, line.value);
  return false;
}

// The following commands act on the vessel, its populations and their genomes; they are
// recognised here and have no effect until the processor holds that model.
void MiraProcessor::parseMutationInstruction(std::string) {}
void MiraProcessor::parseHGTInstruction(std::string) {}
void MiraProcessor::parseGeneLossInstruction(std::string) {}
void MiraProcessor::parseNSPatternInstruction(std::string) {}
void MiraProcessor::parseAddPhageInstruction(std::string) {}
void MiraProcessor::setNonSpecificInflow(const std::string&) {}
void MiraProcessor::setFlow(const std::string&) {}
void MiraProcessor::bufferOn(const std::string&) {}
void MiraProcessor::bufferOff(const std::string&) {}

void MiraProcessor::setKolchShindXopt(const std::string& value) {
  ScriptNumber::readDouble(value, Settings::KOLCH_SHINDYAL_X0);
  std::cerr << "SET_KOLCH_SHIND_XOPT = " << Settings::KOLCH_SHINDYAL_X0 << std::endl;
}

// ---------------------------------------------------------------------------------------------
// Messages

void MiraProcessor::warnNoValue(unsigned int index, const std::string& key) {
  std::cerr << "Warning! Script line " << index << ": " << key
            << " has no value (no '=' on the line; line ignored)" << std::endl;
}

void MiraProcessor::warnUnreadable(unsigned int index, const std::string& key,
                                   const std::string& value) {
  std::cerr << "Warning! Script line " << index << ": cannot read a value for " << key
            << " from \"" << value << "\" (ignored)" << std::endl;
}
