#include <iostream>
#include <limits>
#include <string>

#include "control/MiraProcessor.h"
#include "control/Settings.h"
#include "control/SettingsScalars.h"
#include "populations/PopulationState.h"
#include "strategies/trophic/SemiInhibitoryIncreaser.h"

// The processor's part of a checkpoint: one section per part of the run, written and read in
// the same order.

namespace {

using Writer = CheckpointFile::Writer;
using Reader = CheckpointFile::Reader;

void saveSettings(Writer& out) {
  out.beginSection("settings");
#define MICROCOSM_SAVE(name) out.value(Settings::name);
  MICROCOSM_SETTINGS_SCALARS(MICROCOSM_SAVE)
#undef MICROCOSM_SAVE
  out.value<std::int32_t>(SemiInhibitoryIncreaser::numOfActivators);
  out.value<std::int32_t>(SemiInhibitoryIncreaser::numOfInhibitors);
  out.texts(Settings::DUMP);
  out.texts(Settings::DUMP_SUBSTR);
  out.endSection();
}

void restoreSettings(Reader& in) {
  in.beginSection("settings");
#define MICROCOSM_RESTORE(name) Settings::name = in.value<decltype(Settings::name)>();
  MICROCOSM_SETTINGS_SCALARS(MICROCOSM_RESTORE)
#undef MICROCOSM_RESTORE
  SemiInhibitoryIncreaser::numOfActivators = in.value<std::int32_t>();
  SemiInhibitoryIncreaser::numOfInhibitors = in.value<std::int32_t>();
  Settings::DUMP = in.texts();
  Settings::DUMP_SUBSTR = in.texts();
  in.endSection();
}

void saveNameIndex(Writer& out, const std::map<std::string, int>& index) {
  out.value<std::uint64_t>(index.size());
  for (const auto& [name, k] : index) {
    out.text(name);
    out.value<std::int32_t>(k);
  }
}

std::map<std::string, int> restoreNameIndex(Reader& in) {
  std::map<std::string, int> index;
  const std::size_t count = in.length(12);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = in.text();
    index[name] = in.value<std::int32_t>();
  }
  return index;
}

void saveSubstrates(Writer& out, const SubstratesSet& set) {
  out.value<std::int32_t>(set.nsNumber);
  out.value<std::int32_t>(set.ssNumber);
  saveNameIndex(out, set.nsIndexByName);
  saveNameIndex(out, set.ssIndexByName);
  out.texts(set.nsNames);
  out.texts(set.ssNames);
  out.list(set.nsConcentrations);
  out.list(set.ssConcentrations);
  out.value(set.volume);
}

void restoreSubstrates(Reader& in, SubstratesSet& set) {
  set.nsNumber = in.value<std::int32_t>();
  set.ssNumber = in.value<std::int32_t>();
  set.nsIndexByName = restoreNameIndex(in);
  set.ssIndexByName = restoreNameIndex(in);
  set.nsNames = in.texts();
  set.ssNames = in.texts();
  set.nsConcentrations = in.list<float>();
  set.ssConcentrations = in.list<float>();
  set.volume = in.value<float>();
}

void saveEnvironment(Writer& out, const Environment& vessel) {
  out.beginSection("environment");
  saveSubstrates(out, vessel.substrates);
  out.list(vessel.ssRequests);
  out.list(vessel.nsRequests);
  out.value<std::uint64_t>(vessel.buffers.size());
  for (const auto& [k, c] : vessel.buffers) {
    out.value<std::int32_t>(k);
    out.value(c);
  }
  out.value(vessel.flow);
  out.list(vessel.inflowNS);
  out.value(vessel.totalVolume);
  out.endSection();
}

void restoreEnvironment(Reader& in, Environment& vessel) {
  in.beginSection("environment");
  restoreSubstrates(in, vessel.substrates);
  vessel.ssRequests = in.list<float>();
  vessel.nsRequests = in.list<float>();
  vessel.buffers.clear();
  const std::size_t count = in.length(8);
  for (std::size_t i = 0; i < count; ++i) {
    const int k = in.value<std::int32_t>();
    vessel.buffers[k] = in.value<float>();
  }
  vessel.flow = in.value<float>();
  vessel.inflowNS = in.list<float>();
  vessel.totalVolume = in.value<float>();
  in.endSection();
}

template <typename T>
void saveTable(Writer& out, const std::vector<std::vector<T>>& table) {
  out.value<std::uint64_t>(table.size());
  for (const std::vector<T>& row : table) out.list(row);
}

template <typename T>
std::vector<std::vector<T>> restoreTable(Reader& in) {
  const std::size_t count = in.length(8);
  std::vector<std::vector<T>> table;
  for (std::size_t i = 0; i < count; ++i) table.push_back(in.list<T>());
  return table;
}

void saveHistory(Writer& out, const MiraHistory& history) {
  out.beginSection("history");
  saveTable(out, history.popSizesLog);
  saveTable(out, history.nsConcentrationsLog);
  saveTable(out, history.ssConcentrationsLog);
  out.texts(history.events);
  saveTable(out, history.popSizeSeries);
  out.value<std::uint8_t>(history.keepsOnlyLatest);
  out.endSection();
}

void restoreHistory(Reader& in, MiraHistory& history) {
  in.beginSection("history");
  history.popSizesLog = restoreTable<double>(in);
  history.nsConcentrationsLog = restoreTable<float>(in);
  history.ssConcentrationsLog = restoreTable<float>(in);
  history.events = in.texts();
  history.popSizeSeries = restoreTable<double>(in);
  history.keepsOnlyLatest = in.value<std::uint8_t>() != 0;
  in.endSection();
}

void saveGenerator(Writer& out, const RandomGenerator& generator) {
  out.beginSection("generator");
  for (std::uint32_t word : generator.state().words) out.value(word);
  out.value<std::int32_t>(generator.state().front);
  out.value<std::int32_t>(generator.state().rear);
  out.endSection();
}

void restoreGenerator(Reader& in, RandomGenerator& generator) {
  in.beginSection("generator");
  RandomGenerator::State state;
  for (std::uint32_t& word : state.words) word = in.value<std::uint32_t>();
  state.front = in.value<std::int32_t>();
  state.rear = in.value<std::int32_t>();
  if (!generator.restore(state)) throw CheckpointError("the random generator's state is invalid");
  in.endSection();
}

}  // namespace

std::string MiraProcessor::checkpointScriptPath(const std::string& bytes) {
  Reader in(bytes);
  in.beginSection("script");
  return in.text();
}

std::uint64_t MiraProcessor::scriptHash() const {
  std::string text;
  for (const std::string& line : scriptLines) text += line + '\n';
  return CheckpointFile::hash(text);
}

void MiraProcessor::iterationCompleted(long, long) {}

void MiraProcessor::runInterrupted() {}

void MiraProcessor::saveRunState(Writer& out, const ScriptPosition& position) const {
  out.beginSection("script");
  out.text(scriptPath);
  out.value(scriptHash());
  out.value(position.line);
  out.value(position.command);
  out.value(position.remaining);
  out.endSection();
  saveSettings(out);
  out.beginSection("parameters");
  for (float p : {mutProbability, hgtProbability, hgtNsProbability, hgtSsProbability,
                  hgtSpProbability, geneLossProbability, geneLossNsProbability,
                  geneLossSsProbability, geneLossSpProbability}) {
    out.value(p);
  }
  out.value<std::int64_t>(iteration);
  out.value<std::int32_t>(nsNumber);
  out.value<std::int32_t>(ssNumber);
  out.value(flow);
  out.value(volume);
  out.list(nsInflowConcentrations);
  out.list(nsInitialConcentrations);
  out.list(ssInitialConcentrations);
  out.value(sSetTraits);
  out.value<std::uint8_t>(populationBeforeSubstrates);
  out.value(randomSeed);
  out.value<std::uint8_t>(randomSeedGiven);
  saveTable(out, nsPatternConcentrations);
  saveTable(out, nsPatternDurations);
  out.list(nsPatternStart);
  out.list(nsPatternPeriod);
  out.endSection();
  saveGenerator(out, generator);
  out.beginSection("substrates");
  saveSubstrates(out, substrates);
  out.endSection();
  saveEnvironment(out, *environment);
  PopulationState::save(out, populations);
  saveHistory(out, history);
}

void MiraProcessor::restoreRunState(Reader& in) {
  resetRunState();
  in.beginSection("script");
  in.text();
  if (in.value<std::uint64_t>() != scriptHash()) {
    throw CheckpointError("it was taken of another script (or the script changed since)");
  }
  resumePosition.line = in.value<std::uint64_t>();
  resumePosition.command = in.value<std::int32_t>();
  resumePosition.remaining = in.value<std::int64_t>();
  if (resumePosition.line > scriptLines.size() || resumePosition.remaining < 0 ||
      resumePosition.remaining > std::numeric_limits<int>::max() ||
      resumePosition.command < -1 || resumePosition.command > 1 ||
      (resumePosition.command >= 0 && resumePosition.line == scriptLines.size())) {
    throw CheckpointError("its script position lies outside the script");
  }
  in.endSection();
  restoreSettings(in);
  in.beginSection("parameters");
  for (float* p : {&mutProbability, &hgtProbability, &hgtNsProbability, &hgtSsProbability,
                   &hgtSpProbability, &geneLossProbability, &geneLossNsProbability,
                   &geneLossSsProbability, &geneLossSpProbability}) {
    *p = in.value<float>();
  }
  iteration = static_cast<long>(in.value<std::int64_t>());
  nsNumber = in.value<std::int32_t>();
  ssNumber = in.value<std::int32_t>();
  flow = in.value<float>();
  volume = in.value<float>();
  nsInflowConcentrations = in.list<float>();
  nsInitialConcentrations = in.list<float>();
  ssInitialConcentrations = in.list<float>();
  sSetTraits = in.value<unsigned int>();
  populationBeforeSubstrates = in.value<std::uint8_t>() != 0;
  randomSeed = in.value<unsigned int>();
  randomSeedGiven = in.value<std::uint8_t>() != 0;
  nsPatternConcentrations = restoreTable<float>(in);
  nsPatternDurations = restoreTable<int>(in);
  nsPatternStart = in.list<unsigned int>();
  nsPatternPeriod = in.list<int>();
  in.endSection();
  restoreGenerator(in, generator);
  in.beginSection("substrates");
  restoreSubstrates(in, substrates);
  in.endSection();
  environment = std::make_unique<Environment>(&populations, substrates, flow,
                                              nsInflowConcentrations, volume);
  restoreEnvironment(in, *environment);
  PopulationState::restore(in, populations, environment.get(), substrates);
  restoreHistory(in, history);
}

// The rest of the command in progress runs as one command, so that what a command does at its
// end (the records of its last iteration) happens as it would have.
std::size_t MiraProcessor::continueRestoredRun() {
  std::cerr << "The run goes on from its checkpoint at iteration " << iteration
            << " (script line " << resumePosition.line << ")" << std::endl;
  const auto line = static_cast<std::size_t>(resumePosition.line);
  if (resumePosition.command < 0) return line;
  currentLine = static_cast<unsigned int>(line);
  const int remaining = static_cast<int>(resumePosition.remaining);
  if (resumePosition.command == 0) {
    directProcess(remaining);
  } else {
    stochasticProcess(remaining);
  }
  return line + 1;
}
