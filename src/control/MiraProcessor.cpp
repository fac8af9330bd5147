#include "control/MiraProcessor.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>

#include "control/AtomicFile.h"
#include "control/EventProbability.h"
#include "control/GeneticEvents.h"
#include "control/NumberText.h"
#include "control/ScriptLine.h"
#include "control/Settings.h"
#include "control/StreamRedirection.h"
#include "genetics/StochasticUtils.h"
#include "populations/PolymorphPopulation.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"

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
  readScriptFile(path);
  processScript();
}

void MiraProcessor::readScriptFile(const std::string& path) {
  scriptPath = path;
  scriptLines.clear();
  std::ifstream in(path);
  if (!in) std::cerr << "Script error: cannot open the script file \"" << path << "\"" << std::endl;
  std::string line;
  while (std::getline(in, line)) {
    // Scripts written on Windows end their lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 3) scriptLines.push_back(line);
  }
}

void MiraProcessor::processScript(const std::vector<std::string>& lines) {
  scriptLines = lines;
  processScript();
}

void MiraProcessor::processScript() {
  if (!resuming) resetRunState();
  const std::size_t declareLine = findStructuralLine("DECLARE", 0);
  if (declareLine == scriptLines.size()) {
    std::cerr << "Script error: no DECLARE line in the script" << std::endl;
    report.outcome = RunReport::Outcome::kNoDeclare;
    return;
  }
  std::exception_ptr failure;
  {
    StreamRedirection redirection("popSize.txt", "log.txt", resuming);
    const StochasticUtils::GeneratorInUse generatorInUse(generator);
    try {
      runSections(declareLine);
    } catch (const std::exception& error) {
      failure = std::current_exception();
      reportFailure(error.what());
    } catch (...) {
      failure = std::current_exception();
      reportFailure("an exception that is not a standard exception (for example from a plug-in)");
    }
    writePopCodes();
    report.logWritten = redirection.errorWritten();
    if (!redirection.outputWritten()) report.unwritableFiles.push_back("popSize.txt");
    if (!report.logWritten) report.unwritableFiles.push_back("log.txt");
  }
  if (report.logWritten) countLogWarnings();
  if (failure) std::rethrow_exception(failure);
}

// Lines of log.txt that report a problem rather than an event, the seed or a trace: ours start
// with "Warning!", "Error" or "Script error"; the others are the fixed texts of refused lines,
// commands and populations.
void MiraProcessor::countLogWarnings() {
  static const char* const kProblemStarts[] = {
      "Warning!", "Error", "Script error", "Wrong ", "Bad ", "Can't initialize population",
      "Can't add a population", "Can't load library", "No such increaser",
      "No population with such number"};
  std::ifstream log("log.txt");
  std::string line;
  while (std::getline(log, line)) {
    for (const char* start : kProblemStarts) {
      if (line.rfind(start, 0) == 0) {
        ++report.warnings;
        break;
      }
    }
  }
}

void MiraProcessor::commit(AtomicFile& file, const std::string& name) {
  if (!file.commit()) report.unwritableFiles.push_back(name);
}

void MiraProcessor::checkWritten(std::ofstream& file, const std::string& name) {
  file.flush();
  if (!file) report.unwritableFiles.push_back(name);
}

void MiraProcessor::reportFailure(const std::string& what) {
  report.outcome = RunReport::Outcome::kFailed;
  report.failedLine = currentLine;
  report.failure = what;
  std::cerr << "Error! The run stopped at script line " << currentLine << " (iteration "
            << iteration << "): " << what << std::endl;
}

void MiraProcessor::runSections(std::size_t declareLine) {
  std::size_t index = declareLine + 1;
  if (resuming) {
    index = continueRestoredRun();
  } else if (!runDeclarations(index)) {
    report.outcome = RunReport::Outcome::kNoEndDeclare;
    return;
  } else {
    seedRandomGenerator();
    iteration = 0;
  }
  for (; index < scriptLines.size() && !runStopped && !stopIfInterrupted(); ++index) {
    currentLine = static_cast<unsigned int>(index);
    parseScriptCalcLine(static_cast<unsigned int>(index));
  }
  report.outcome =
      interrupted ? RunReport::Outcome::kInterrupted : RunReport::Outcome::kCompleted;
}

// Leaves `index` at the first command line; false when there is no END DECLARE, so no model
// and no commands.
bool MiraProcessor::runDeclarations(std::size_t& index) {
  for (; index < scriptLines.size(); ++index) {
    currentLine = static_cast<unsigned int>(index);
    if (ScriptLine::isStructuralLine(scriptLines[index], "END DECLARE")) {
      if (!isSSetReady() && (sSetTraits != 0 || populationBeforeSubstrates)) {
        reportSubstratesUndefined();
      }
      initialization();
      assignStateTables();
      ++index;
      return true;
    }
    parseScriptLine(index);
  }
  return false;
}

// A script that began the substrate set or declared populations without it cannot have meant
// to leave it undefined: name what it left out.
void MiraProcessor::reportSubstratesUndefined() const {
  static const std::pair<unsigned int, const char*> kTraitKeys[] = {
      {1, "NONSPECIFIC"}, {2, "SPECIFIC"}, {4, "VOLUME"}, {8, "SUBSTRATES_NS"},
      {16, "SUBSTRATES_SS"}};
  std::cerr << "Warning! Script line " << currentLine
            << ": the substrate set is undefined at END DECLARE, so no population was created;"
               " missing:";
  for (const auto& [trait, key] : kTraitKeys) {
    if ((sSetTraits & trait) == 0) std::cerr << " " << key;
  }
  std::cerr << std::endl;
}

// Seeded once per run, so that the random events of a run form one sequence that its seed,
// written to the log, reproduces.
void MiraProcessor::seedRandomGenerator() const {
  const unsigned int seed =
      randomSeedGiven ? randomSeed : static_cast<unsigned int>(std::time(nullptr));
  StochasticUtils::seed(seed);
  std::cerr << "Random seed: " << seed << std::endl;
}

void MiraProcessor::writePopCodes() {
  AtomicFile codes("popCodes.txt");
  populations.printPopCodes(codes.stream());
  commit(codes, "popCodes.txt");
}

void MiraProcessor::initialization() {
  environment = std::make_unique<Environment>(&populations, substrates, flow,
                                              nsInflowConcentrations, volume);
  populations.setEnvironment(environment.get(), true);
  const std::size_t count = substrates.nsNumber;
  nsPatternStart.assign(count, kNoPattern);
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
  for (int i = 0; i < n && !stopIfInterrupted(); ++i) {
    iterateOnce();
    history.addPopulationsSizeStatistics(populations.getPopSizes());
    appendSubstrateDump(false);
    reportProgress(i + 1, n);
  }
}

void MiraProcessor::appendSubstrateDump(bool labelled) const {
  Settings::DUMP_SUBSTR.push_back(substrateDumpLine(labelled));
}

std::string MiraProcessor::substrateDumpLine(bool labelled) const {
  std::string line = labelled ? "NS\t" : "";
  for (float c : environment->substrates.nsConcentrations) {
    appendNumber(line, c);
    line += '\t';
  }
  if (labelled) line += "SS\t";
  for (float c : environment->substrates.ssConcentrations) {
    appendNumber(line, c);
    line += '\t';
  }
  line += '\n';
  return line;
}

void MiraProcessor::iterateOnce() {
  applyNsPatterns();
  environment->doIteration();
  ++iteration;
}

bool MiraProcessor::stopIfInterrupted() {
  if (interrupted) return true;
  if (interruptFlag == nullptr || *interruptFlag == 0) return false;
  interrupted = runStopped = true;
  report.interruptedAt = iteration;
  std::cerr << "The run was interrupted at iteration " << iteration << std::endl;
  runInterrupted();
  return true;
}

void MiraProcessor::reportProgress(long done, long asked) const {
  if (progressListener) progressListener(done, asked);
}

// Entry j of a pattern starts when the phase reaches the sum of the durations before it; the
// phase runs in unsigned 32-bit arithmetic from the iteration the pattern was set at.
void MiraProcessor::applyNsPatterns() {
  for (std::size_t i = 0; i < nsPatternStart.size(); ++i) {
    if (nsPatternStart[i] == kNoPattern || nsPatternPeriod[i] <= 0) continue;
    const unsigned int phase = (static_cast<unsigned int>(iteration) - nsPatternStart[i]) %
                               static_cast<unsigned int>(nsPatternPeriod[i]);
    unsigned int entryStart = 0;
    for (std::size_t j = 0; j < nsPatternConcentrations[i].size(); ++j) {
      if (phase == entryStart) environment->inflowNS.at(i) = nsPatternConcentrations[i][j];
      if (j < nsPatternDurations[i].size()) entryStart += nsPatternDurations[i][j];
    }
  }
}

void MiraProcessor::stochasticProcess(int n) {
  for (int i = 0; i < n && !runStopped && !stopIfInterrupted(); ++i) {
    // The draw order is part of what a seed reproduces.
    const bool mutate =
        mutProbability != 0 && EventProbability::fires(mutProbability, StochasticUtils::draw(), false);
    const int hgtDraw = StochasticUtils::draw();
    const bool lose = geneLossProbability != 0 &&
                      EventProbability::fires(geneLossProbability, StochasticUtils::draw(), false);
    if (mutate) stochasticMutation();
    if (EventProbability::fires(hgtProbability, hgtDraw, true)) generateStochasticHGT();
    if (lose) generateStochasticGeneLoss();
    // The iteration reports as part of this command, not as a command of its own.
    ProgressListener listener = std::move(progressListener);
    directProcess(1);
    progressListener = std::move(listener);
    reportProgress(i + 1, n);
    iterationCompleted(i + 1, n);
  }
}

// A draw with no population, or of a gene type the population lacks, mutates nothing.
void MiraProcessor::stochasticMutation() {
  if (populations.size() == 0) return;
  PolymorphPopulation* population =
      populations.getPopulation(StochasticUtils::draw() % static_cast<int>(populations.size()));
  const GeneType type = static_cast<GeneType>(StochasticUtils::draw() % 3);
  PopulationGenome& genome = population->genome;
  const int genes = genome.getNumOfGenes(type);
  if (genes == 0) return;
  const GeneticSpectrumVector& spectrum = genome.getSpectrumRaw(type, StochasticUtils::draw() % genes);
  const float to = spectrum.getAlleleFromDistribution(StochasticUtils::fineUniformDraw());
  const float from = spectrum.getQuantile(StochasticUtils::fineUniformDraw());
  float rate = static_cast<float>(Settings::POPULATION_MIN_SIZE * Settings::MUTATION_DENSITY /
                                  population->getPopulationSize());
  rate = std::clamp(rate, 1e-6f, 1.0f);
  history.addEvent(population->doMutation(type, spectrum.subNum, from, to, rate), iteration);
}

void MiraProcessor::generateStochasticHGT() {
  geneticEvents()
      .stochasticHGT({hgtNsProbability, hgtSsProbability, hgtSpProbability});
}

void MiraProcessor::generateStochasticGeneLoss() {
  geneticEvents()
      .stochasticGeneLoss({geneLossNsProbability, geneLossSsProbability, geneLossSpProbability});
}

GeneticEvents MiraProcessor::geneticEvents() {
  return GeneticEvents(populations, history, iteration, currentLine);
}

PopulationSet MiraProcessor::getPopulationSet() const { return populations; }

void MiraProcessor::resetRunState() {
  environment.reset();
  populations = PopulationSet();
  substrates = SubstratesSet();
  history = MiraHistory();
  mutProbability = hgtProbability = hgtNsProbability = hgtSsProbability = hgtSpProbability = 0;
  geneLossProbability = geneLossNsProbability = geneLossSsProbability = geneLossSpProbability = 0;
  iteration = 0;
  nsNumber = ssNumber = 0;
  flow = 0;
  volume = 1;
  for (auto* list : {&nsInflowConcentrations, &nsInitialConcentrations, &ssInitialConcentrations}) {
    list->clear();
  }
  nsPatternConcentrations.clear();
  nsPatternDurations.clear();
  nsPatternStart.clear();
  nsPatternPeriod.clear();
  sSetTraits = 0;
  populationBeforeSubstrates = false;
  randomSeed = 0;
  randomSeedGiven = false;
  report = RunReport();
  runStopped = false;
  interrupted = false;
  keyAdvisor.clear();
  currentLine = 0;
}

std::size_t MiraProcessor::findStructuralLine(const std::string& words, std::size_t from) const {
  while (from < scriptLines.size() && !ScriptLine::isStructuralLine(scriptLines[from], words)) {
    ++from;
  }
  return from;
}
