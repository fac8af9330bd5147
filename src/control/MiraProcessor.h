#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "control/CheckpointFile.h"
#include "control/GeneticEvents.h"
#include "control/KeyAdvisor.h"
#include "control/MiraHistory.h"
#include "control/RunRecords.h"
#include "control/RunReport.h"
#include "environment/Environment.h"
#include "environment/SubstratesSet.h"
#include "genetics/GeneType.h"
#include "genetics/RandomGenerator.h"
#include "populations/PopulationSet.h"

class AtomicFile;
class PopulationDeclaration;
class ScriptLine;
class StateArchive;
class StreamRedirection;

// Drives one simulation run: reads a script, builds the model from its declaration section and
// executes its commands in order. While a script runs, the standard output stream goes to
// popSize.txt and the standard error stream to log.txt in the working directory, unless the
// processor was handed a folder or a message stream of its own (setOutputFolder,
// setMessageStream). Problems in script lines are reported there through RunLog, naming the
// line as an editor numbers it (first line 1, every line of the file counted), and the line is
// skipped; the run goes on. The
// fixed messages "Wrong number of a population (phage) at line: " name the zero-based index of
// the line among the lines kept. An error that ends the run (std::out_of_range from a bad
// index, an exception from a plug-in) is written to log.txt as one line, the streams are
// restored and the files closed, and the exception reaches the caller. One script runs at a time
// per process: Settings and the standard streams are shared.
class MICROCOSM_EXPORT MiraProcessor {
 public:
  // Tables of per-population values handed in by the caller (not owned, may be null).
  using Table = std::vector<std::vector<double>>;

  // The argument is not used.
  explicit MiraProcessor(int unused);
  // Plug-ins are looked for below `folder` (empty: the working directory), which also becomes
  // the output folder.
  MiraProcessor(Table* capturedNS, Table* capturedSS, Table* synthesized,
                const std::filesystem::path& folder = {});
  MiraProcessor(const MiraProcessor&) = delete;
  MiraProcessor& operator=(const MiraProcessor&) = delete;

  // Reads the script from a file: line ends are removed (a trailing carriage return too) and
  // lines shorter than 3 characters are dropped. Then runs it.
  void processFileScript(std::string path);
  // Runs a copy of `lines`; nothing is dropped.
  void processScript(const std::vector<std::string>& lines);
  // Runs the current script: the declaration section between DECLARE and END DECLARE, then
  // every command line after it; popCodes.txt at the end.
  virtual void processScript();
  // Builds the vessel from the declarations and records the starting state.
  virtual void initialization();
  // n deterministic iterations; n <= 0 does nothing.
  virtual void directProcess(int n);
  // n stochastic iterations; n <= 0 does nothing.
  virtual void stochasticProcess(int n);

  // The script file a checkpoint was taken of; throws CheckpointError for a checkpoint that is
  // cut short, corrupt or of another format version.
  static std::string checkpointScriptPath(const std::string& bytes);
  // Reads the script file as processFileScript does, without running it.
  void readScriptFile(const std::string& path);

  void parseScriptLine(unsigned int index);
  void parseScriptCalcLine(unsigned int index);
  // Block parsers; `index` starts at the line after the opening line and ends past the block.
  void parseScriptPopLines(unsigned int& index);
  void parseScriptPhageLines(unsigned int& index);

  void parseMutationInstruction(std::string value);
  // Mutation of population `populationIndex` (from 0); returns the recorded event text, "" when
  // the population has no such gene (nothing recorded but the refusal in the run's records).
  std::string mutation(int populationIndex, GeneType type, int subNum, float fromValue,
                       float toValue, float concentration);
  void parseHGTInstruction(std::string value);
  void parseGeneLossInstruction(std::string value);
  void parseNSPatternInstruction(std::string value);
  void parseAddPhageInstruction(std::string value);
  void parseAddCellsInstruction(const std::string& value);
  // Random events of stochastic iterations.
  void generateStochasticHGT();
  void generateStochasticGeneLoss();

  // A copy that shares the population objects with this processor.
  PopulationSet getPopulationSet() const;
  const MiraHistory& getHistory() const { return history; }
  // Null until the declarations are complete.
  const Environment* getEnvironment() const { return environment.get(); }
  // The inflow concentrations as declared (commands change the vessel's, not these).
  const std::vector<float>& getNsInflowConcentrations() const { return nsInflowConcentrations; }
  long getIteration() const { return iteration; }
  // The run's random generator, as the last run left it.
  const RandomGenerator& getGenerator() const { return generator; }
  // What the last run reported besides its files; empty before the first run.
  const RunReport& getReport() const { return report; }
  // The populations and events of the current or last run, as they happened.
  const RunRecords& getRecords() const { return records; }
  // What the records keep besides (RunRecords): the exact sizes at the end of `iterations`, and
  // the growth rate of every cell addition over `window` iterations (>= 1). Set before a run;
  // a run resumed from its checkpoint goes on with the checkpoint's.
  void setSizesAtIterations(std::vector<long> iterations) {
    records.setSizesAtIterations(std::move(iterations));
  }
  void setInvasionWindow(long window) { records.setInvasionWindow(window); }

  // Called after every iteration with the iterations done and asked for by the current
  // command; for progress displays. Runs on the script's thread.
  using ProgressListener = std::function<void(long done, long asked)>;
  void setProgressListener(ProgressListener listener) { progressListener = std::move(listener); }

  // A flag the caller sets to a non-zero value (for example from a signal handler) to stop the
  // run after the iteration in progress: the files are completed up to that iteration, log.txt
  // says so in its last line and the report's outcome is kInterrupted. Not owned; null for none.
  // Lock-free, so that a signal handler may set it while worker threads read it.
  using InterruptFlag = std::atomic<int>;
  static_assert(InterruptFlag::is_always_lock_free,
                "a signal handler may only set a lock-free atomic");
  void setInterruptFlag(const InterruptFlag* flag) { interruptFlag = flag; }

  // Strict runs stop at the first warning: after the declaration section (before any iteration)
  // or after the command that produced it; the files are completed up to there and the report's
  // outcome is kStoppedOnWarning.
  void setStopOnWarning(bool stop) { stopOnWarning = stop; }
  // A check reads the declarations and runs every command but the iterations: nothing is
  // iterated, no file is written, and the report lists the problem lines a run would write.
  void setCheckOnly(bool check) { checkOnly = check; }
  // The line number an editor shows for script line `index` (the first line is 1; lines the
  // file reading dropped count too).
  unsigned int editorLine(std::size_t index) const;
  // A run's own place for its files and messages, set before the script runs. Handed a folder,
  // the run writes every file into it (the working directory stays as it is); handed a stream,
  // its messages go there instead of log.txt (not owned). With either, the process's standard
  // streams are left alone: popSize.txt is written directly and RunLog is bound to the
  // messages; messages a plug-in writes to std::cerr itself still reach the process's
  // standard error stream. With neither, the run redirects std::cout and std::cerr into
  // popSize.txt and log.txt in the working directory.
  void setOutputFolder(std::filesystem::path folder) { outputFolder = std::move(folder); }
  void setMessageStream(std::ostream* stream) { messageStream = stream; }
  const std::filesystem::path& getOutputFolder() const { return outputFolder; }
  // Writes what the files that grow during a run (popSize.txt, log.txt and the others a
  // subclass writes) hold in memory, whole lines only. A run does so by itself about every
  // kFlushSeconds and at its end; a checkpoint calls it so that the files match the state it
  // saves.
  virtual void flush();
  static constexpr double kFlushSeconds = 1.0;

  // Substrate-set traits: 1 NS count, 2 SS count, 4 volume, 8 NS and 16 SS concentrations.
  void addSSetTrait(unsigned int trait);
  bool isSSetReady() const;

  // Every key the declaration section knows (parameters, substrates, populations and the keys
  // of their blocks), aliases included.
  static std::vector<std::string> declarationKeys();
  // The keys of the declaration section's parameters, one list of spellings per parameter
  // (aliases together, as the parser compares them: upper case). The keys that open population
  // and phage blocks are not parameters and are not listed.
  static std::vector<std::vector<std::string>> parameterKeys();
  // The keys that open a population (phage) block, and the keys read inside such a block.
  static std::vector<std::string> blockOpeningKeys(bool phage);
  static std::vector<std::string> blockKeys(bool phage);

  // Counts above this are refused: each substrate costs memory and work in every iteration.
  static constexpr int kMaxSubstrates = 1000000;

 protected:
  // Where a run goes on from: the script line and, when that line is an ITERATE (command 0) or
  // S_ITERATE (command 1) in progress, the iterations it has left; command -1 starts the line.
  struct ScriptPosition {
    std::uint64_t line = 0;
    std::int32_t command = -1;
    std::int64_t remaining = 0;
    // The problem lines counted when the command in progress began: in strict mode a run stops
    // after a command that added one, whether before or after the checkpoint.
    std::uint64_t problemsBefore = 0;
  };

  // The run's state for a checkpoint taken between iterations, one section per part of the
  // model, carried both ways by one function per part: saved with `position`, or restored into
  // this processor (its run state reset first) after checking that the checkpoint belongs to
  // the current script, with every restored list and index checked against the counts it must
  // fit (CheckpointError), and `position` set to where the run goes on.
  virtual void carryRunState(StateArchive& archive, ScriptPosition& position);
  // Called after every iteration of an ITERATE or S_ITERATE command with its progress.
  virtual void iterationCompleted(long done, long asked);
  // Called once when the caller's flag interrupts the run, before it unwinds.
  virtual void runInterrupted();
  unsigned int scriptLineInProgress() const { return currentLine; }
  // The script file last read by readScriptFile (empty for scripts handed in as lines).
  std::string scriptPath;
  std::uint64_t scriptHash() const;

  // Set while processScript goes on with a restored run instead of starting one.
  bool resuming = false;
  ScriptPosition resumePosition;

  // One deterministic iteration without its records: the inflow patterns, the vessel's step and
  // the iteration count.
  void iterateOnce();
  void reportProgress(long done, long asked) const;
  // One line of the vessel's concentrations for dump.substr.txt, with or without NS/SS labels.
  void appendSubstrateDump(bool labelled) const;
  std::string substrateDumpLine(bool labelled) const;

  PopulationSet populations;
  SubstratesSet substrates;
  std::unique_ptr<Environment> environment;
  MiraHistory history;
  float mutProbability = 0;
  float hgtProbability = 0;
  float hgtNsProbability = 0;
  float hgtSsProbability = 0;
  float hgtSpProbability = 0;
  float geneLossProbability = 0;
  float geneLossNsProbability = 0;
  float geneLossSsProbability = 0;
  float geneLossSpProbability = 0;
  long iteration = 0;
  // Defaults for scripts that never set them: no substrates, no flow, a unit volume.
  int nsNumber = 0;
  int ssNumber = 0;
  float flow = 0;
  float volume = 1;
  std::vector<float> nsInflowConcentrations;
  std::vector<float> nsInitialConcentrations;
  std::vector<float> ssInitialConcentrations;
  std::vector<std::vector<float>> nsPatternConcentrations;
  std::vector<std::vector<int>> nsPatternDurations;
  std::vector<unsigned int> nsPatternStart;
  std::vector<int> nsPatternPeriod;
  std::vector<std::string> scriptLines;
  // The editor's line number of every script line, when the lines came from a file.
  std::vector<unsigned int> fileLineNumbers;
  Table* capturedNSTable = nullptr;
  Table* capturedSSTable = nullptr;
  Table* synthesizedTable = nullptr;
  unsigned int sSetTraits = 0;
  bool populationBeforeSubstrates = false;  // a POPULATION line came before the substrate set
  // Seed of the random generator (script key RANDOM_SEED); from the clock when not given.
  unsigned int randomSeed = 0;
  bool randomSeedGiven = false;
  // Every draw of the run comes from here while the run is in progress.
  RandomGenerator generator;
  ProgressListener progressListener;
  RunReport report;
  RunRecords records;
  // Set to end the run after the current iteration: no further iteration or command runs.
  bool runStopped = false;
  bool interrupted = false;
  const InterruptFlag* interruptFlag = nullptr;
  bool stopOnWarning = false;
  bool checkOnly = false;
  // Problems of the plug-in scan at construction, before any log was open; every run of this
  // processor writes them first.
  std::vector<std::string> pluginProblems;
  std::filesystem::path outputFolder;
  std::ostream* messageStream = nullptr;

  // Notes `name` in the report when `file` failed to open or to take what was written to it.
  void checkWritten(std::ofstream& file, const std::string& name);
  // The path of a result file: `name` in the output folder.
  std::string pathOf(const std::string& name) const;
  bool ownsStreams() const { return !outputFolder.empty() || messageStream != nullptr; }
  // Puts a result file in place; names it among the unwritable files when that fails. With
  // `folderFlushedLater` the folder is flushed once after a group of files (writeResultFiles()).
  void commit(AtomicFile& file, const std::string& name, bool folderFlushedLater = false);
  // Names `name` among the files the run could not write, once.
  void noteUnwritable(const std::string& name);
  // Writes popCodes.txt at the end of a run; a processor that writes more result files then
  // may commit it with them.
  virtual void writePopCodes();
  // Stops the run when the caller's flag is set; true once the run is interrupted.
  bool stopIfInterrupted();
  // Flushes when kFlushSeconds have passed since the last flush, or before popSize.txt would
  // write itself (GrowingFile::kMaxWaitingBytes) ahead of the files flush() writes first; after
  // an iteration's records.
  void flushIfDue();

  static constexpr unsigned int kNoPattern = 4294967295u;

 private:
  struct ParameterTable;
  static const ParameterTable& parameterTable();

  KeyAdvisor keyAdvisor;
  StreamRedirection* redirection = nullptr;  // while a script runs
  std::chrono::steady_clock::time_point lastFlush;
  unsigned int currentLine = 0;  // the script line being run, which messages name

  void initRegistries(const std::filesystem::path& folder);
  // Everything but the caller's tables and listener belongs to one script.
  void resetRunState();
  void reportSubstratesUndefined() const;
  // Runs the sections and completes the records; the error that ended the run, if any.
  std::exception_ptr runGuarded(std::size_t declareLine);
  void runWithOwnStreams(std::size_t declareLine, std::exception_ptr& failure);
  bool stopsOnWarning(std::size_t problemsBefore, std::size_t index);
  std::size_t findStructuralLine(const std::string& words, std::size_t from) const;
  void runSections(std::size_t declareLine);
  std::size_t continueRestoredRun();
  void seedRandomGenerator();
  bool runDeclarations(std::size_t& index);
  void assignStateTables();
  bool stateTablesFit() const;
  void applyNsPatterns();
  void stochasticMutation();
  GeneticEvents geneticEvents();
  void reportFailure(const std::string& what);
  bool readBlock(PopulationDeclaration& block, unsigned int& index, bool phage);
  int unknownStrategyKin(const PopulationGenomeID& code) const;
  void reportSameGeneSet(int existingIndex, unsigned int blockLine, const std::string& number);
  static void warnUnknownStrategy(unsigned int line, const std::string& number, const char* kind,
                                  const std::string& name, const std::vector<std::string>& known);
  void carryScriptPosition(StateArchive& archive, ScriptPosition& position);
  void checkScriptPosition(const ScriptPosition& position) const;
  void carryParameters(StateArchive& archive);
  void carryConduct(StateArchive& archive);

  void setScalarParameter(const ScriptLine& line, unsigned int index);
  void declareSubstrateCount(const ScriptLine& line, unsigned int index);
  void declareVolume(const ScriptLine& line, unsigned int index);
  void declareConcentrations(const ScriptLine& line, unsigned int index);
  void declarePopulation(const ScriptLine& line, unsigned int index);
  void declarePhage(const ScriptLine& line, unsigned int index);
  bool isNextPopulationNumber(const std::string& value) const;
  void readConcentrationList(const ScriptLine& line, unsigned int index,
                             std::vector<float>& target);
  void rebuildSubstratesIfReady();

  bool readIterationCount(const ScriptLine& line, unsigned int index, int& count);
  void setNonSpecificInflow(const std::string& value);
  void setFlow(const std::string& value);
  void bufferOn(const std::string& value);
  void bufferOff(const std::string& value);
  void setKolchShindXopt(const std::string& value);
  void clearNsPattern(std::size_t substrate);
  void storeNsPattern(int substrate, const std::vector<float>& concentrations,
                      const std::vector<int>& durations, int period);
};
