/*
 * Runs a script: lines up to END DECLARE build substrates, populations and the environment, and
 * each later line is parsed as a command that may iterate the model directly or stochastically.
 * processScript picks where output goes (nowhere for a check, the processor's own files, or the
 * standard streams redirected into popSize.txt and log.txt), binds RunLog to the report's problem
 * list and calls runGuarded, which turns an exception into a reported failure; it is rethrown once
 * the output is closed. Run state is reset first unless a checkpoint is being resumed.
 */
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
#include "control/RunLog.h"
#include "control/ScriptLine.h"
#include "control/Settings.h"
#include "control/StreamRedirection.h"
#include "genetics/StochasticUtils.h"
#include "populations/PolymorphPopulation.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"

// The int only selects this constructor: the script holds one blank line and the plug-in folders
// are scanned with an empty path.
MiraProcessor::MiraProcessor(int) : scriptLines{" "} { initRegistries({}); }

MiraProcessor::MiraProcessor(Table* capturedNS, Table* capturedSS, Table* synthesized,
                             const std::filesystem::path& folder)
    : capturedNSTable(capturedNS),
      capturedSSTable(capturedSS),
      synthesizedTable(synthesized),
      outputFolder(folder) {
  initRegistries(folder);
}

// Every processor rescans the plug-in folders of its folder (or of the working directory it
// starts in). What the scan reports reaches the caller's error stream now and every run's log
// later.
void MiraProcessor::initRegistries(const std::filesystem::path& folder) {
  {
    // The binding gathers scan problems in pluginProblems, which runGuarded warns about at each
    // new run; it ends with the block, so "CONSTR" is not among them.
    RunLog::Binding scan(pluginProblems, std::cerr);
    IncreasersCollection::initCollection(folder);
    SynthesisStrategies::initStrategies(folder);
  }
  RunLog::note("CONSTR");
}

void MiraProcessor::processFileScript(std::string path) {
  readScriptFile(path);
  processScript();
  // Afterwards editorLine falls back to index + 1.
  fileLineNumbers.clear();
}

void MiraProcessor::readScriptFile(const std::string& path) {
  scriptPath = path;
  scriptLines.clear();
  fileLineNumbers.clear();
  std::ifstream in(path);
  // An unopenable file leaves the script empty, so processScript then reports that there is no
  // DECLARE line.
  if (!in) RunLog::warn("Script error: cannot open the script file \"" + path + "\"");
  std::string line;
  for (unsigned int number = 1; std::getline(in, line); ++number) {
    // Scripts written on Windows end their lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 3) continue;
    scriptLines.push_back(line);
    fileLineNumbers.push_back(number);
  }
}

void MiraProcessor::processScript(const std::vector<std::string>& lines) {
  scriptLines = lines;
  fileLineNumbers.clear();
  processScript();
}

unsigned int MiraProcessor::editorLine(std::size_t index) const {
  // A script given as a list of lines has no file numbers and counts from 1.
  if (index < fileLineNumbers.size()) return fileLineNumbers[index];
  return static_cast<unsigned int>(index + 1);
}

namespace {

// Sends whatever is written to the standard streams nowhere while it lives.
class DiscardedOutput {
 public:
  // Both streams share one sink; their old buffers and states are saved here and put back by the
  // destructor, undoing any state the discarded writes changed.
  DiscardedOutput()
      : output_(std::cout.rdbuf(&nowhere_)),
        error_(std::cerr.rdbuf(&nowhere_)),
        outputState_(std::cout.rdstate()),
        errorState_(std::cerr.rdstate()) {}
  ~DiscardedOutput() {
    std::cout.rdbuf(output_);
    std::cerr.rdbuf(error_);
    std::cout.clear(outputState_);
    std::cerr.clear(errorState_);
  }
  DiscardedOutput(const DiscardedOutput&) = delete;
  DiscardedOutput& operator=(const DiscardedOutput&) = delete;

 private:
  struct Nowhere : std::streambuf {
    // Every character is accepted and dropped, so writing never fails.
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  };
  Nowhere nowhere_;
  std::streambuf* output_;
  std::streambuf* error_;
  std::ios::iostate outputState_;
  std::ios::iostate errorState_;
};

}  // namespace

void MiraProcessor::processScript() {
  // A resumed run goes on with the state and report its checkpoint restored.
  if (!resuming) resetRunState();
  // Binding std::cerr means that, once StreamRedirection redirects it below, messages land in
  // log.txt.
  RunLog::Binding log(report.problems, messageStream != nullptr ? *messageStream : std::cerr);
  const std::size_t declareLine = findStructuralLine("DECLARE", 0);
  // findStructuralLine returns the line count when nothing matches.
  if (declareLine == scriptLines.size()) {
    RunLog::warn("Script error: no DECLARE line in the script");
    report.outcome = RunReport::Outcome::kNoDeclare;
    report.warnings = report.problems.size();
    return;
  }
  std::exception_ptr failure;
  const StochasticUtils::GeneratorInUse generatorInUse(generator);
  // A check runs every line with all output discarded; directProcess and stochasticProcess iterate
  // nothing then.
  if (checkOnly) {
    DiscardedOutput nothingWritten;
    failure = runGuarded(declareLine);
  } else if (ownsStreams()) {
    runWithOwnStreams(declareLine, failure);
  } else {
    // Appends to popSize.txt and log.txt when resuming; redirection lets flush and flushIfDue
    // reach them.
    StreamRedirection streams("popSize.txt", "log.txt", resuming);
    redirection = &streams;
    lastFlush = std::chrono::steady_clock::now();
    failure = runGuarded(declareLine);
    // popCodes.txt is written even after a failure, while the redirection still holds.
    writePopCodes();
    // Cleared before the redirection object is destroyed, so no later flush reaches it.
    redirection = nullptr;
    report.logWritten = streams.errorWritten();
    if (!streams.outputWritten()) report.unwritableFiles.push_back("popSize.txt");
    if (!report.logWritten) report.unwritableFiles.push_back("log.txt");
  }
  report.warnings = report.problems.size();
  // Rethrown only after the files are closed and the report is complete, so a caller gets both.
  if (failure) std::rethrow_exception(failure);
}

// popSize.txt is written directly and the messages go to the stream handed, else to log.txt in
// the output folder; the process's standard streams are not touched.
void MiraProcessor::runWithOwnStreams(std::size_t declareLine, std::exception_ptr& failure) {
  // A resumed run appends to its files; a new one truncates them.
  const std::ios::openmode mode = resuming ? std::ios::app : std::ios::trunc;
  std::ofstream sizes(pathOf("popSize.txt"), mode);
  std::ofstream log;
  if (messageStream == nullptr) log.open(pathOf("log.txt"), mode);
  std::ostream& messages = messageStream != nullptr ? *messageStream : log;
  {
    const RunLog::Binding binding(report.problems, messages);
    // Size lines go straight to popSize.txt rather than the standard output.
    history.sizesOut = &sizes;
    lastFlush = std::chrono::steady_clock::now();
    failure = runGuarded(declareLine);
    writePopCodes();
    // Reset before `sizes` is destroyed, so the history never points at a closed stream.
    history.sizesOut = nullptr;
  }
  sizes.flush();
  if (!sizes) report.unwritableFiles.push_back("popSize.txt");
  // A caller's message stream is not checked here: only log.txt is judged.
  if (messageStream != nullptr) return;
  log.flush();
  report.logWritten = log.is_open() && log.good();
  if (!report.logWritten) report.unwritableFiles.push_back("log.txt");
}

// The run's sections, with the error that ends them reported in the log and handed back.
std::exception_ptr MiraProcessor::runGuarded(std::size_t declareLine) {
  // A resumed run's report already holds them from the run's start.
  if (!resuming) {
    for (const std::string& problem : pluginProblems) RunLog::warn(problem);
  }
  std::exception_ptr failure;
  try {
    runSections(declareLine);
  } catch (const std::exception& error) {
    failure = std::current_exception();
    reportFailure(error.what());
  } catch (...) {
    failure = std::current_exception();
    reportFailure("an exception that is not a standard exception (for example from a plug-in)");
  }
  // Final sizes and event counts are noted even after a failure, so the report covers what ran.
  records.noteFinalSizes(populations, iteration);
  report.eventCounts = records.eventCounts();
  return failure;
}

std::string MiraProcessor::pathOf(const std::string& name) const {
  // An empty folder means the working directory.
  return outputFolder.empty() ? name : (outputFolder / name).string();
}

void MiraProcessor::commit(AtomicFile& file, const std::string& name, bool folderFlushedLater) {
  const auto folder =
      folderFlushedLater ? AtomicFile::FolderFlush::kLater : AtomicFile::FolderFlush::kNow;
  if (!file.commit(folder)) noteUnwritable(name);
}

// Periodic checkpoints fail again and again on a full disk: the file is named once.
void MiraProcessor::noteUnwritable(const std::string& name) {
  std::vector<std::string>& unwritable = report.unwritableFiles;
  if (std::find(unwritable.begin(), unwritable.end(), name) == unwritable.end()) {
    unwritable.push_back(name);
  }
}

void MiraProcessor::checkWritten(std::ofstream& file, const std::string& name) {
  file.flush();
  // Unlike noteUnwritable, a name is added each time it fails.
  if (!file) report.unwritableFiles.push_back(name);
}

void MiraProcessor::reportFailure(const std::string& what) {
  report.outcome = RunReport::Outcome::kFailed;
  // currentLine is the index running when the error came, shown in the editor's numbering.
  report.failedLine = editorLine(currentLine);
  report.failure = what;
  RunLog::warn("Error! The run stopped at script line " + std::to_string(report.failedLine) +
               " (iteration " + std::to_string(iteration) + "): " + what);
}

void MiraProcessor::runSections(std::size_t declareLine) {
  std::size_t index = declareLine + 1;
  if (resuming) {
    // A resumed run starts at the line its checkpoint stood at; warnings counted before the
    // checkpoint do not stop it again.
    index = continueRestoredRun();
    if (stopsOnWarning(static_cast<std::size_t>(resumePosition.problemsBefore), index - 1)) return;
  } else if (!runDeclarations(index)) {
    report.outcome = RunReport::Outcome::kNoEndDeclare;
    return;
  } else {
    // Seeded only after the declarations, so a seed they set is used.
    seedRandomGenerator();
    iteration = 0;
    // Declaration warnings count from zero and are blamed on END DECLARE, at index - 1.
    if (stopsOnWarning(0, index - 1)) return;
  }
  // Ends at the script's end, when runStopped is set, or on an interrupt.
  for (; index < scriptLines.size() && !runStopped && !stopIfInterrupted(); ++index) {
    currentLine = static_cast<unsigned int>(index);
    const std::size_t problemsBefore = report.problems.size();
    parseScriptCalcLine(static_cast<unsigned int>(index));
    // Sizes are noted after each command, so records see the community each command left.
    records.noteSizes(populations, iteration);
    if (stopsOnWarning(problemsBefore, index)) return;
  }
  report.outcome =
      interrupted ? RunReport::Outcome::kInterrupted : RunReport::Outcome::kCompleted;
}

// In strict mode, a warning since `problemsBefore` stops the run after script line `index`.
bool MiraProcessor::stopsOnWarning(std::size_t problemsBefore, std::size_t index) {
  // Without strict mode, or with no new problem, the run goes on.
  if (!stopOnWarning || report.problems.size() == problemsBefore) return false;
  runStopped = true;
  report.outcome = RunReport::Outcome::kStoppedOnWarning;
  report.failedLine = editorLine(index);
  RunLog::note("The run stops after script line " + std::to_string(report.failedLine) +
               ", which produced a warning (strict mode)");
  return true;
}

// Leaves `index` at the first command line; false when there is no END DECLARE, so no model
// and no commands.
bool MiraProcessor::runDeclarations(std::size_t& index) {
  for (; index < scriptLines.size(); ++index) {
    currentLine = static_cast<unsigned int>(index);
    if (ScriptLine::isStructuralLine(scriptLines[index], "END DECLARE")) {
      // sSetTraits has one bit per substrate key seen (see kTraitKeys); the warning is due only if
      // some were given or a population came first.
      if (!isSSetReady() && (sSetTraits != 0 || populationBeforeSubstrates)) {
        reportSubstratesUndefined();
      }
      initialization();
      assignStateTables();
      // Leaves index at the first command line.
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
  std::string text = "Warning! Script line " + std::to_string(editorLine(currentLine)) +
                     ": the substrate set is undefined at END DECLARE, so no population was "
                     "created; missing:";
  for (const auto& [trait, key] : kTraitKeys) {
    // With sSetTraits 5 (bits 1 and 4), SPECIFIC, SUBSTRATES_NS and SUBSTRATES_SS are named as
    // missing.
    if ((sSetTraits & trait) == 0) text += std::string(" ") + key;
  }
  RunLog::warn(text);
}

// Seeded once per run, so that the random events of a run form one sequence that its seed,
// written to the log, reproduces.
void MiraProcessor::seedRandomGenerator() {
  const unsigned int seed =
      randomSeedGiven ? randomSeed : static_cast<unsigned int>(std::time(nullptr));
  StochasticUtils::seed(seed);
  report.seeded = true;
  report.seed = seed;
  report.seedFromScript = randomSeedGiven;
  RunLog::note("Random seed: " + std::to_string(seed));
}

void MiraProcessor::writePopCodes() {
  // A failed commit adds popCodes.txt to the unwritable files, once.
  AtomicFile codes(pathOf("popCodes.txt"));
  populations.printPopCodes(codes.stream());
  // The folder is flushed with the files written after it (MiraProcessorTextOut).
  commit(codes, "popCodes.txt", /*folderFlushedLater=*/true);
}

void MiraProcessor::initialization() {
  // The environment takes the set, substrates, flow, inflow and volume built by the declarations;
  // the set is then given the environment.
  environment = std::make_unique<Environment>(&populations, substrates, flow,
                                              nsInflowConcentrations, volume);
  populations.setEnvironment(environment.get(), true);
  // One pattern slot per nonspecific substrate, all unset until a command sets one.
  const std::size_t count = substrates.nsNumber;
  nsPatternStart.assign(count, kNoPattern);
  nsPatternConcentrations.assign(count, {});
  nsPatternDurations.assign(count, {});
  nsPatternPeriod.assign(count, 0);
  // The state at iteration 0 is recorded, so every series starts before the first iteration.
  history.addPopulationsSizeStatistics(populations.getPopSizes());
  history.addNonspecificSubstratesStatistics(environment->substrates.nsConcentrations);
  history.addSpecificSubstratesStatistics(environment->substrates.ssConcentrations);
  records.noteIterationEnd(populations, iteration);
}

// The caller's tables give every population present at the end of the declarations its
// starting stocks and products.
void MiraProcessor::assignStateTables() {
  // Without tables, or with no population, populations keep the state they were declared with.
  if (capturedNSTable == nullptr || populations.size() == 0) return;
  if (!stateTablesFit()) {
    RunLog::warn("Warning! The initial state tables do not match the " +
                 std::to_string(populations.size()) +
                 " declared populations and their substrates (populations keep their own state)");
    return;
  }
  for (std::size_t i = 0; i < populations.size(); ++i) {
    PolymorphPopulation* population = populations.populations[i];
    // Row i goes to the i-th population in set order.
    population->capturedNS = (*capturedNSTable)[i];
    population->capturedSS = (*capturedSSTable)[i];
    population->synthesized = (*synthesizedTable)[i];
  }
}

// Each table needs a row per population, and each row the length of the population's own list,
// so that no population reads past its substrates later.
bool MiraProcessor::stateTablesFit() const {
  const std::size_t count = populations.size();
  // More rows than populations fit; fewer do not, and each row's length must match exactly.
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

// A check reads every command but iterates nothing, however many iterations a command asks for.
void MiraProcessor::directProcess(int n) {
  if (checkOnly) return;
  for (int i = 0; i < n && !stopIfInterrupted(); ++i) {
    iterateOnce();
    // One size line and one substrate dump line per iteration.
    history.addPopulationsSizeStatistics(populations.getPopSizes());
    appendSubstrateDump(false);
    // Checked each iteration but done only when due, so system calls stay rare.
    flushIfDue();
    reportProgress(i + 1, n);
  }
}

void MiraProcessor::appendSubstrateDump(bool labelled) const {
  // Settings::DUMP_SUBSTR is global: every dump line of the run is appended to it.
  Settings::DUMP_SUBSTR.push_back(substrateDumpLine(labelled));
}

std::string MiraProcessor::substrateDumpLine(bool labelled) const {
  // Each value is followed by a tab; a labelled line reads "NS\t<ns values>SS\t<ss values>\n".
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
  // Patterns set the inflow before the iteration, so a new value acts in that same iteration.
  applyNsPatterns();
  environment->doIteration();
  // Counted before the records note the end, so the first iteration is noted as 1.
  ++iteration;
  records.noteIterationEnd(populations, iteration);
}

bool MiraProcessor::stopIfInterrupted() {
  // Once interrupted, it stays so without reading the flag again.
  if (interrupted) return true;
  // The flag is optional; any nonzero value stops the run.
  if (interruptFlag == nullptr || interruptFlag->load() == 0) return false;
  interrupted = runStopped = true;
  report.interruptedAt = iteration;
  RunLog::note("The run was interrupted at iteration " + std::to_string(iteration));
  runInterrupted();
  return true;
}

void MiraProcessor::flush() {
  if (redirection != nullptr) redirection->flush();
  // redirection is set only with redirected standard streams, and sizesOut only with the
  // processor's own files.
  if (history.sizesOut != nullptr) history.sizesOut->flush();
  lastFlush = std::chrono::steady_clock::now();
}

void MiraProcessor::flushIfDue() {
  const std::chrono::duration<double> since = std::chrono::steady_clock::now() - lastFlush;
  // Size output waiting at half of GrowingFile's limit forces an early flush, before GrowingFile
  // writes on its own.
  const bool sizesNearlyFull =
      redirection != nullptr && redirection->outputWaiting() >= GrowingFile::kMaxWaitingBytes / 2;
  if (since.count() >= kFlushSeconds || sizesNearlyFull) flush();
}

void MiraProcessor::reportProgress(long done, long asked) const {
  // An empty listener reports nothing.
  if (progressListener) progressListener(done, asked);
}

// Entry j of a pattern starts when the phase reaches the sum of the durations before it; the
// phase runs in unsigned 32-bit arithmetic from the iteration the pattern was set at.
void MiraProcessor::applyNsPatterns() {
  for (std::size_t i = 0; i < nsPatternStart.size(); ++i) {
    // kNoPattern marks a substrate without a pattern; a period of zero or less would make the
    // modulo below invalid.
    if (nsPatternStart[i] == kNoPattern || nsPatternPeriod[i] <= 0) continue;
    // Set at iteration 10 with concentrations a, b, durations 3, 2 and period 5: iteration 13
    // gives phase 3 and b starts, iteration 15 gives phase 0 and a again, and other iterations
    // leave the inflow as it is.
    const unsigned int phase = (static_cast<unsigned int>(iteration) - nsPatternStart[i]) %
                               static_cast<unsigned int>(nsPatternPeriod[i]);
    unsigned int entryStart = 0;
    for (std::size_t j = 0; j < nsPatternConcentrations[i].size(); ++j) {
      // at() throws std::out_of_range if the environment has fewer inflows than patterns.
      if (phase == entryStart) environment->inflowNS.at(i) = nsPatternConcentrations[i][j];
      if (j < nsPatternDurations[i].size()) entryStart += nsPatternDurations[i][j];
    }
  }
}

void MiraProcessor::stochasticProcess(int n) {
  if (checkOnly) return;
  for (int i = 0; i < n && !runStopped && !stopIfInterrupted(); ++i) {
    // The draw order is part of what a seed reproduces.
    const bool mutate =
        mutProbability != 0 && EventProbability::fires(mutProbability, StochasticUtils::draw(), false);
    // Unlike the other two draws, the transfer draw is taken even at probability 0, so every
    // iteration consumes it.
    const int hgtDraw = StochasticUtils::draw();
    const bool lose = geneLossProbability != 0 &&
                      EventProbability::fires(geneLossProbability, StochasticUtils::draw(), false);
    // Events follow all three draws: mutation, then transfer, then loss, each at most once per
    // iteration.
    if (mutate) stochasticMutation();
    if (EventProbability::fires(hgtProbability, hgtDraw, true)) generateStochasticHGT();
    if (lose) generateStochasticGeneLoss();
    // Sizes after the events are noted before the iteration runs.
    records.noteSizes(populations, iteration);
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
  const RunLog::RandomRequests randomRequests;
  RunRecords::Event event;
  event.iteration = iteration;
  event.kind = "mutation";
  event.trigger = "random";
  // The event starts out refused; each early return records it with its reason.
  event.applied = false;
  if (populations.size() == 0) {
    event.reason = "there is no population";
    return records.addEvent(event);
  }
  // Population, gene type and gene index are each a draw modulo their count.
  const int index = StochasticUtils::draw() % static_cast<int>(populations.size());
  PolymorphPopulation* population = populations.getPopulation(index);
  const GeneType type = static_cast<GeneType>(StochasticUtils::draw() % 3);
  PopulationGenome& genome = population->genome;
  const int genes = genome.getNumOfGenes(type);
  // Records number populations from 1.
  event.population = index + 1;
  if (genes == 0) {
    // The type indexes "NSP": type 1 gives S.
    event.reason = std::string("the population has no ") + "NSP"[type] + " gene";
    return records.addEvent(event);
  }
  const GeneticSpectrumVector& spectrum = genome.getSpectrumRaw(type, StochasticUtils::draw() % genes);
  // Each value takes its own fine draw: the target from the allele distribution, the source as a
  // quantile.
  const float to = spectrum.getAlleleFromDistribution(StochasticUtils::fineUniformDraw());
  const float from = spectrum.getQuantile(StochasticUtils::fineUniformDraw());
  // The share falls as the population grows: if POPULATION_MIN_SIZE times MUTATION_DENSITY is 100
  // and the population is 1e6, it is 1e-4; the clamp keeps it between 1e-6 and 1.
  float rate = static_cast<float>(Settings::POPULATION_MIN_SIZE * Settings::MUTATION_DENSITY /
                                  population->getPopulationSize());
  rate = std::clamp(rate, 1e-6f, 1.0f);
  history.addEvent(population->doMutation(type, spectrum.subNum, from, to, rate), iteration);
  event.gene = RunRecords::geneLabel(type, spectrum.subNum);
  event.from = from;
  event.to = to;
  event.share = rate;
  event.applied = true;
  records.addEvent(event);
}

void MiraProcessor::generateStochasticHGT() {
  // A fresh GeneticEvents per event carries the current iteration and line.
  geneticEvents()
      .stochasticHGT({hgtNsProbability, hgtSsProbability, hgtSpProbability});
}

void MiraProcessor::generateStochasticGeneLoss() {
  geneticEvents()
      .stochasticGeneLoss({geneLossNsProbability, geneLossSsProbability, geneLossSpProbability});
}

GeneticEvents MiraProcessor::geneticEvents() {
  // editorLine names the running line in warnings; the records let refused events be kept too.
  return GeneticEvents(populations, history, iteration, editorLine(currentLine), &records);
}

// Returned by value: the caller gets its own PopulationSet object.
PopulationSet MiraProcessor::getPopulationSet() const { return populations; }

// Puts every per-run value back to its default, with volume 1 and every probability 0.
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
  // A fresh report makes runGuarded warn the plug-in problems again at this run's start.
  report = RunReport();
  records.clear();
  runStopped = false;
  interrupted = false;
  keyAdvisor.clear();
  currentLine = 0;
}

std::size_t MiraProcessor::findStructuralLine(const std::string& words, std::size_t from) const {
  // Returns scriptLines.size() when no line from `from` on matches.
  while (from < scriptLines.size() && !ScriptLine::isStructuralLine(scriptLines[from], words)) {
    ++from;
  }
  return from;
}
