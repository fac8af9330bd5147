#include "control/MiraProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <variant>

#include <boost/algorithm/string.hpp>

#include "control/PopulationDeclaration.h"
#include "control/ScriptCommand.h"
#include "control/ScriptLine.h"
#include "control/ScriptNumber.h"
#include "control/Settings.h"
#include "control/StreamRedirection.h"
#include "populations/PolymorphPopulation.h"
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
  const std::size_t declareLine = findStructuralLine("DECLARE", 0);
  if (declareLine == scriptLines.size()) {
    std::cerr << "Script error: no DECLARE line in the script" << std::endl;
    return;
  }
  sSetTraits = 0;
  std::exception_ptr failure;
  {
    StreamRedirection redirection("popSize.txt", "log.txt");
    try {
      runSections(declareLine);
    } catch (const std::exception& error) {
      failure = std::current_exception();
      reportFailure(error.what());
    } catch (...) {
      failure = std::current_exception();
      reportFailure("unknown error");
    }
    writePopCodes();
  }
  if (failure) std::rethrow_exception(failure);
}

void MiraProcessor::reportFailure(const std::string& what) const {
  std::cerr << "Error! The run stopped at script line " << currentLine << " (iteration "
            << iteration << "): " << what << std::endl;
}

void MiraProcessor::runSections(std::size_t declareLine) {
  std::size_t index = declareLine + 1;
  if (!runDeclarations(index)) return;
  seedRandomGenerator();
  iteration = 0;
  for (; index < scriptLines.size(); ++index) {
    currentLine = index;
    parseScriptCalcLine(index);
  }
}

// Leaves `index` at the first command line; false when there is no END DECLARE, so no model
// and no commands.
bool MiraProcessor::runDeclarations(std::size_t& index) {
  for (; index < scriptLines.size(); ++index) {
    currentLine = index;
    if (ScriptLine::isStructuralLine(scriptLines[index], "END DECLARE")) {
      initialization();
      assignStateTables();
      ++index;
      return true;
    }
    parseScriptLine(index);
  }
  return false;
}

// Seeded once per run, so that the random events of a run form one sequence that its seed,
// written to the log, reproduces.
void MiraProcessor::seedRandomGenerator() const {
  const unsigned int seed =
      randomSeed >= 0 ? static_cast<unsigned int>(randomSeed) : static_cast<unsigned int>(std::time(nullptr));
  std::srand(seed);
  std::cerr << "Random seed: " << seed << std::endl;
}

void MiraProcessor::writePopCodes() const {
  std::ofstream codes("popCodes.txt", std::ios::trunc);
  populations.printPopCodes(codes);
}

void MiraProcessor::initialization() {
  environment = std::make_unique<Environment>(&populations, substrates, flow,
                                              nsInflowConcentrations, volume);
  populations.setEnvironment(environment.get(), true);
  const std::size_t count = substrates.nsNumber;
  nsPatternStart.assign(count, NO_PATTERN);
  nsPatternConcentrations.assign(count, {});
  nsPatternDurations.assign(count, {});
  nsPatternPeriod.assign(count, 0);
  history.addPopulationsSizeStatistics(populations.getPopSizes());
  history.addNonspecificSubstratesStatistics(environment->substrates.nsConcentrations);
  history.addSpecificSubstratesStatistics(environment->substrates.ssConcentrations);
}

// The caller's tables give every population present at the end of the declarations its
// starting stocks and products.
void MiraProcessor::assignStateTables() {
  if (capturedNSTable == nullptr || populations.size() == 0) return;
  if (!stateTablesFit()) {
    std::cerr << "Warning! The initial state tables do not match the " << populations.size()
              << " declared populations and their substrates (populations keep their own state)"
              << std::endl;
    return;
  }
  for (std::size_t i = 0; i < populations.size(); ++i) {
    PolymorphPopulation* population = populations.populations[i];
    population->capturedNS = (*capturedNSTable)[i];
    population->capturedSS = (*capturedSSTable)[i];
    population->synthesized = (*synthesizedTable)[i];
  }
}

// Each table needs a row per population, and each row the length of the population's own list,
// so that no population reads past its substrates later.
bool MiraProcessor::stateTablesFit() const {
  const std::size_t count = populations.size();
  if (capturedSSTable == nullptr || synthesizedTable == nullptr ||
      capturedNSTable->size() < count || capturedSSTable->size() < count ||
      synthesizedTable->size() < count) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const PolymorphPopulation* population = populations.populations[i];
    if ((*capturedNSTable)[i].size() != population->capturedNS.size() ||
        (*capturedSSTable)[i].size() != population->capturedSS.size() ||
        (*synthesizedTable)[i].size() != population->synthesized.size()) {
      return false;
    }
  }
  return true;
}

void MiraProcessor::directProcess(int n) {
  for (int i = 0; i < n; ++i) {
    iterateOnce();
    history.addPopulationsSizeStatistics(populations.getPopSizes());
    appendSubstrateDump(false);
    reportProgress(i + 1, n);
  }
}

void MiraProcessor::appendSubstrateDump(bool labelled) const {
  std::ostringstream line;
  if (labelled) line << "NS\t";
  for (float c : environment->substrates.nsConcentrations) line << c << '\t';
  if (labelled) line << "SS\t";
  for (float c : environment->substrates.ssConcentrations) line << c << '\t';
  line << '\n';
  Settings::DUMP_SUBSTR.push_back(line.str());
}

void MiraProcessor::iterateOnce() {
  applyNsPatterns();
  environment->doIteration();
  ++iteration;
}

void MiraProcessor::reportProgress(long done, long asked) const {
  if (progressListener) progressListener(done, asked);
}

// Entry j of a pattern starts when the phase reaches the sum of the durations before it; the
// phase runs in unsigned 32-bit arithmetic from the iteration the pattern was set at.
void MiraProcessor::applyNsPatterns() {
  for (std::size_t i = 0; i < nsPatternStart.size(); ++i) {
    if (nsPatternStart[i] == NO_PATTERN || nsPatternPeriod[i] <= 0) continue;
    const unsigned int phase = (static_cast<unsigned int>(iteration) - nsPatternStart[i]) %
                               static_cast<unsigned int>(nsPatternPeriod[i]);
    unsigned int entryStart = 0;
    for (std::size_t j = 0; j < nsPatternConcentrations[i].size(); ++j) {
      if (phase == entryStart) environment->inflowNS.at(i) = nsPatternConcentrations[i][j];
      if (j < nsPatternDurations[i].size()) entryStart += nsPatternDurations[i][j];
    }
  }
}

namespace {

// Iterations between two events of per-iteration probability p, as a divisor of a draw:
// 1/p truncated or rounded up, where 1/p within a relative 1e-6 of an integer counts as that
// integer (1/0.1f is 9.99999985, meant as 10). At most RAND_MAX, which no draw exceeds.
int eventPeriod(float probability, bool roundUp) {
  const double reciprocal = 1.0 / probability;
  const double nearest = std::round(reciprocal);
  double period = roundUp ? std::ceil(reciprocal) : std::trunc(reciprocal);
  if (std::fabs(reciprocal - nearest) <= 1e-6 * reciprocal) period = nearest;
  return static_cast<int>(std::min<double>(period, RAND_MAX));
}

// p <= 0 never fires and p >= 1 fires every iteration; in between a draw divisible by the
// period fires.
bool fires(float probability, int draw, bool roundUp) {
  if (!(probability > 0)) return false;
  if (probability >= 1) return true;
  return draw % eventPeriod(probability, roundUp) == 0;
}

}  // namespace

void MiraProcessor::stochasticProcess(int n) {
  for (int i = 0; i < n; ++i) {
    // The draw order is part of what a seed reproduces.
    const bool mutate = mutProbability != 0 && fires(mutProbability, std::rand(), false);
    const int hgtDraw = std::rand();
    const bool lose = geneLossProbability != 0 && fires(geneLossProbability, std::rand(), false);
    if (mutate) stochasticMutation();
    if (hgtProbability != 0 && fires(hgtProbability, hgtDraw, true)) generateStochasticHGT();
    if (lose) generateStochasticGeneLoss();
    directProcess(1);
    reportProgress(i + 1, n);
  }
}

// A draw with no population, or of a gene type the population lacks, mutates nothing.
void MiraProcessor::stochasticMutation() {
  if (populations.size() == 0) return;
  PolymorphPopulation* population =
      populations.getPopulation(std::rand() % static_cast<int>(populations.size()));
  const GeneType type = static_cast<GeneType>(std::rand() % 3);
  PopulationGenome& genome = population->genome;
  const int genes = genome.getNumOfGenes(type);
  if (genes == 0) return;
  const GeneticSpectrumVector& spectrum = genome.getSpectrumRaw(type, std::rand() % genes);
  const float to = spectrum.getAlleleFromDistribution(uniformDraw());
  const float from = spectrum.getQuantile(uniformDraw());
  float rate = static_cast<float>(Settings::POPULATION_MIN_SIZE * Settings::MUTATION_DENSITY /
                                  population->getPopulationSize());
  rate = std::clamp(rate, 1e-6f, 1.0f);
  history.addEvent(population->doMutation(type, spectrum.subNum, from, to, rate), iteration);
}

// A uniform number in [0, 1) in steps of 2^-31.
float MiraProcessor::uniformDraw() {
  return static_cast<float>(std::rand() % 2147483647) * 4.656613e-10f;
}

// Random transfers and losses of genes act on the genomes through the genetic event commands,
// which this processor does not run yet.
void MiraProcessor::generateStochasticHGT() {}
void MiraProcessor::generateStochasticGeneLoss() {}

PopulationSet MiraProcessor::getPopulationSet() const { return populations; }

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
  if (!line.hasValue) return ScriptLine::warnNoValue(index, line.key);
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
  using Target = std::variant<float*, double*, int*, float MiraProcessor::*, int MiraProcessor::*>;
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
      {"RANDOM_SEED", &MiraProcessor::randomSeed},
  };
  auto target = targets.find(line.key);
  if (target == targets.end()) return;  // unknown keys are ignored
  if (!line.hasValue) return ScriptLine::warnNoValue(index, line.key);
  struct Reader {
    MiraProcessor* self;
    const std::string& text;
    bool operator()(float* p) const { return ScriptNumber::readFloat(text, *p); }
    bool operator()(double* p) const { return ScriptNumber::readDouble(text, *p); }
    bool operator()(int* p) const { return ScriptNumber::readInt(text, *p); }
    bool operator()(float MiraProcessor::*p) const { return ScriptNumber::readFloat(text, self->*p); }
    bool operator()(int MiraProcessor::*p) const { return ScriptNumber::readInt(text, self->*p); }
  };
  if (!std::visit(Reader{this, line.value}, target->second)) {
    ScriptLine::warnUnreadable(index, line.key, line.value);
  }
}

void MiraProcessor::declareSubstrateCount(const ScriptLine& line, unsigned int index) {
  int count = 0;
  if (!ScriptNumber::readInt(line.value, count)) return ScriptLine::warnUnreadable(index, line.key, line.value);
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
  if (!ScriptNumber::readFloat(line.value, read)) return ScriptLine::warnUnreadable(index, line.key, line.value);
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
      ScriptLine::warnUnreadable(index, line.key + " element " + std::to_string(i + 1), tokens[i]);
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
  return number > 0 && static_cast<std::size_t>(number) == populations.size() + 1;
}

void MiraProcessor::parseScriptPopLines(unsigned int& index) {
  const unsigned int blockLine = index - 1;
  PopulationDeclaration block(substrates, false, blockLine);
  if (!readBlock(block, index, false)) return;
  if (!block.describesViableCells()) return;
  const bool added = populations.addNewPopulation(
      block.genome(), block.size, static_cast<float>(block.deathRate), block.cprod, block.cconsNsp,
      block.cconsSp, block.trophicName(), substrates);
  if (added) populations.populations.back()->setSynthesisStrategy(block.synthesisName());
}

void MiraProcessor::parseScriptPhageLines(unsigned int& index) {
  PopulationDeclaration block(substrates, true, index - 1);
  if (!readBlock(block, index, true)) return;
  populations.addPhagePopulation(block.genes[GENE_V], block.size, environment.get());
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
    block.readLine(text, index);
  }
  std::cerr << "Warning! Script line " << blockLine << ": the block has no "
            << (phage ? "END PHAGE" : "END POP") << " line (block dropped)" << std::endl;
  return false;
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
  if (!line.hasValue) return ScriptLine::warnNoValue(index, line.key);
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
  ScriptLine::warnUnreadable(index, line.key, line.value);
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

