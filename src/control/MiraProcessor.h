#pragma once

#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "environment/SubstratesSet.h"

class ScriptLine;

// Drives one simulation run: reads a script, builds the model from its declaration section and
// executes its commands in order. Problems in script lines are reported on the standard error
// stream (naming the zero-based index of the line in the script) and the line is skipped; the
// run goes on. One script runs at a time per process: the parameters in Settings are shared.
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
  // every command line after it.
  virtual void processScript();
  virtual void initialization();
  // n deterministic iterations; n <= 0 does nothing.
  virtual void directProcess(int n);
  // n stochastic iterations; n <= 0 does nothing.
  virtual void stochasticProcess(int n);

  void parseScriptLine(unsigned int index);
  void parseScriptCalcLine(unsigned int index);
  // Block parsers; `index` starts at the line after the opening line and ends past the block.
  void parseScriptPopLines(unsigned int& index);
  void parseScriptPhageLines(unsigned int& index);

  void parseMutationInstruction(std::string value);
  void parseHGTInstruction(std::string value);
  void parseGeneLossInstruction(std::string value);
  void parseNSPatternInstruction(std::string value);
  void parseAddPhageInstruction(std::string value);

  // Substrate-set traits: 1 NS count, 2 SS count, 4 volume, 8 NS and 16 SS concentrations.
  void addSSetTrait(unsigned int trait);
  bool isSSetReady() const;

  // Counts above this are refused: each substrate costs memory and work in every iteration.
  static constexpr int MAX_SUBSTRATES = 1000000;

 protected:
  SubstratesSet substrates;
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

  static constexpr unsigned int NO_PATTERN = 4294967295u;

 private:
  static void initRegistries();
  void resetProbabilities();
  std::size_t findStructuralLine(const std::string& words, std::size_t from) const;
  std::size_t populationCount() const;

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
  void skipBlock(unsigned int& index, bool endsAtEndPhage) const;

  bool readIterationCount(const ScriptLine& line, unsigned int index, int& count);
  void setNonSpecificInflow(const std::string& value);
  void setFlow(const std::string& value);
  void bufferOn(const std::string& value);
  void bufferOff(const std::string& value);
  void setKolchShindXopt(const std::string& value);

  static void warnNoValue(unsigned int index, const std::string& key);
  static void warnUnreadable(unsigned int index, const std::string& key, const std::string& value);
};
