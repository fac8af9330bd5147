#pragma once

#include <csignal>
#include <cstdint>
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
#include "control/RunReport.h"
#include "environment/Environment.h"
#include "environment/SubstratesSet.h"
#include "genetics/GeneType.h"
#include "genetics/RandomGenerator.h"
#include "populations/PopulationSet.h"

class AtomicFile;
class PopulationDeclaration;
class ScriptLine;

// Drives one simulation run: reads a script, builds the model from its declaration section and
// executes its commands in order. While a script runs, the standard output stream goes to
// popSize.txt and the standard error stream to log.txt in the working directory. Problems in
// script lines are reported there (naming the zero-based index of the line in the script) and
// the line is skipped; the run goes on. An error that ends the run (std::out_of_range from a bad
// index, an exception from a plug-in) is written to log.txt as one line, the streams are
// restored and the files closed, and the exception reaches the caller. One script runs at a time
// per process: Settings and the standard streams are shared.
class MICROCOSM_EXPORT MiraProcessor {
 public:
  // Tables of per-population values handed in by the caller (not owned, may be null).
  using Table = std::vector<std::vector<double>>;

  // The argument is not used.
  explicit MiraProcessor(int unused);
  MiraProcessor(Table* capturedNS, Table* capturedSS, Table* synthesized);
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
  // Mutation of population `populationIndex` (from 0); returns the recorded event text.
  std::string mutation(int populationIndex, GeneType type, int subNum, float fromValue,
                       float toValue, float concentration);
  void parseHGTInstruction(std::string value);
  void parseGeneLossInstruction(std::string value);
  void parseNSPatternInstruction(std::string value);
  void parseAddPhageInstruction(std::string value);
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

  // Called after every iteration with the iterations done and asked for by the current
  // command; for progress displays. Runs on the script's thread.
  using ProgressListener = std::function<void(long done, long asked)>;
  void setProgressListener(ProgressListener listener) { progressListener = std::move(listener); }

  // A flag the caller sets (for example from a signal handler) to stop the run after the
  // iteration in progress: the files are completed up to that iteration, log.txt says so in its
  // last line and the report's outcome is kInterrupted. Not owned; null for none.
  void setInterruptFlag(const volatile std::sig_atomic_t* flag) { interruptFlag = flag; }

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
  };

  // The run's state for a checkpoint taken between iterations, one section per part of the
  // model; restoreRunState reads it back into a processor whose run state was reset, after
  // checking that it belongs to the current script, and keeps the position for the resumed run.
  virtual void saveRunState(CheckpointFile::Writer& out, const ScriptPosition& position) const;
  virtual void restoreRunState(CheckpointFile::Reader& in);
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
  // Set to end the run after the current iteration: no further iteration or command runs.
  bool runStopped = false;
  bool interrupted = false;
  const volatile std::sig_atomic_t* interruptFlag = nullptr;

  // Notes `name` in the report when `file` failed to open or to take what was written to it.
  void checkWritten(std::ofstream& file, const std::string& name);
  void commit(AtomicFile& file, const std::string& name);
  // Stops the run when the caller's flag is set; true once the run is interrupted.
  bool stopIfInterrupted();

  static constexpr unsigned int kNoPattern = 4294967295u;

 private:
  struct ParameterTable;
  static const ParameterTable& parameterTable();

  KeyAdvisor keyAdvisor;
  unsigned int currentLine = 0;  // the script line being run, which messages name

  static void initRegistries();
  // Everything but the caller's tables and listener belongs to one script.
  void resetRunState();
  void reportSubstratesUndefined() const;
  void countLogWarnings();
  std::size_t findStructuralLine(const std::string& words, std::size_t from) const;
  void runSections(std::size_t declareLine);
  std::size_t continueRestoredRun();
  void seedRandomGenerator() const;
  bool runDeclarations(std::size_t& index);
  void assignStateTables();
  bool stateTablesFit() const;
  void applyNsPatterns();
  void stochasticMutation();
  GeneticEvents geneticEvents();
  void reportFailure(const std::string& what);
  bool readBlock(PopulationDeclaration& block, unsigned int& index, bool phage);
  void reportSameGeneSet(const PopulationGenome& genome, unsigned int blockLine,
                         const std::string& number);
  static void warnUnknownStrategy(unsigned int line, const std::string& number, const char* kind,
                                  const std::string& name, const std::vector<std::string>& known);
  void writePopCodes();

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
