#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "control/MiraProcessor.h"
#include "control/RunLog.h"
#include "control/ScriptCommand.h"
#include "control/ScriptLine.h"
#include "control/ScriptNumber.h"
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
  out.value<std::uint8_t>(vessel.stillVesselReported);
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
  vessel.stillVesselReported = in.value<std::uint8_t>() != 0;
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

template <typename T>
void saveOptional(Writer& out, const std::optional<T>& value) {
  out.value<std::uint8_t>(value.has_value());
  out.value<T>(value.value_or(T{}));
}

template <typename T>
std::optional<T> restoreOptional(Reader& in) {
  const bool present = in.value<std::uint8_t>() != 0;
  const T value = in.value<T>();
  return present ? std::optional<T>(value) : std::nullopt;
}

void savePopulationRecord(Writer& out, const RunRecords::Population& p) {
  out.value<std::int32_t>(p.number);
  out.text(p.kind);
  out.text(p.genes);
  out.text(p.origin);
  out.list(std::vector<std::int32_t>(p.parents.begin(), p.parents.end()));
  out.value<std::int64_t>(p.created);
  saveOptional<std::int64_t>(out, p.extinct);
  out.value(p.finalSize);
}

RunRecords::Population restorePopulationRecord(Reader& in) {
  RunRecords::Population p;
  p.number = in.value<std::int32_t>();
  p.kind = in.text();
  p.genes = in.text();
  p.origin = in.text();
  const std::vector<std::int32_t> parents = in.list<std::int32_t>();
  p.parents.assign(parents.begin(), parents.end());
  p.created = static_cast<long>(in.value<std::int64_t>());
  const std::optional<std::int64_t> extinct = restoreOptional<std::int64_t>(in);
  if (extinct) p.extinct = static_cast<long>(*extinct);
  p.finalSize = in.value<double>();
  return p;
}

void saveEventRecord(Writer& out, const RunRecords::Event& e) {
  out.value<std::int64_t>(e.iteration);
  out.text(e.kind);
  out.text(e.trigger);
  saveOptional<std::int32_t>(out, e.population);
  out.text(e.gene);
  saveOptional(out, e.from);
  saveOptional(out, e.to);
  saveOptional(out, e.share);
  saveOptional<std::int32_t>(out, e.newPopulation);
  out.value<std::uint8_t>(e.applied);
  out.text(e.reason);
}

RunRecords::Event restoreEventRecord(Reader& in) {
  RunRecords::Event e;
  e.iteration = static_cast<long>(in.value<std::int64_t>());
  e.kind = in.text();
  e.trigger = in.text();
  e.population = restoreOptional<std::int32_t>(in);
  e.gene = in.text();
  e.from = restoreOptional<double>(in);
  e.to = restoreOptional<double>(in);
  e.share = restoreOptional<double>(in);
  e.newPopulation = restoreOptional<std::int32_t>(in);
  e.applied = in.value<std::uint8_t>() != 0;
  e.reason = in.text();
  return e;
}

// What populations.csv and events.csv are made of at the end of the run.
void saveRecords(Writer& out, const RunRecords& records) {
  out.beginSection("records");
  out.value<std::uint64_t>(records.populations().size());
  for (const RunRecords::Population& p : records.populations()) savePopulationRecord(out, p);
  out.value<std::uint64_t>(records.events().size());
  for (const RunRecords::Event& e : records.events()) saveEventRecord(out, e);
  out.endSection();
}

void restoreRecords(Reader& in, RunRecords& records) {
  in.beginSection("records");
  std::vector<RunRecords::Population> populations(in.length(32));
  for (RunRecords::Population& p : populations) p = restorePopulationRecord(in);
  std::vector<RunRecords::Event> events(in.length(32));
  for (RunRecords::Event& e : events) e = restoreEventRecord(in);
  records.restore(std::move(populations), std::move(events));
  in.endSection();
}

// The problem lines so far and the seed, so that the report of the whole run is complete.
void saveReport(Writer& out, const RunReport& report) {
  out.beginSection("report");
  out.texts(report.problems);
  out.texts(report.refusedPopulations);
  out.value<std::uint8_t>(report.seeded);
  out.value<std::uint32_t>(report.seed);
  out.value<std::uint8_t>(report.seedFromScript);
  out.endSection();
}

void restoreReport(Reader& in, RunReport& report) {
  in.beginSection("report");
  report.problems = in.texts();
  report.refusedPopulations = in.texts();
  report.seeded = in.value<std::uint8_t>() != 0;
  report.seed = in.value<std::uint32_t>();
  report.seedFromScript = in.value<std::uint8_t>() != 0;
  in.endSection();
}

// A checkpoint whose checksum fits may still have been edited or written by a faulty program:
// what the model indexes by a substrate number must have one entry per substrate.
void checkSubstrates(const SubstratesSet& set, int ns, int ss) {
  if (set.nsNumber != ns || set.ssNumber != ss) {
    throw CheckpointError("its substrate counts disagree with each other");
  }
  CheckpointFile::requireCount(set.nsConcentrations.size(), ns, "nonspecific concentrations");
  CheckpointFile::requireCount(set.ssConcentrations.size(), ss, "specific concentrations");
  for (const auto& entry : set.nsIndexByName) {
    CheckpointFile::requireSubstrate(entry.second, ns, "name index");
  }
  for (const auto& entry : set.ssIndexByName) {
    CheckpointFile::requireSubstrate(entry.second, ss, "name index");
  }
}

void checkEnvironment(const Environment& vessel, int ns, int ss) {
  checkSubstrates(vessel.substrates, ns, ss);
  CheckpointFile::requireCount(vessel.nsRequests.size(), ns, "vessel's requests");
  CheckpointFile::requireCount(vessel.ssRequests.size(), ss, "vessel's requests");
  CheckpointFile::requireCount(vessel.inflowNS.size(), ns, "inflow");
  for (const auto& entry : vessel.buffers) {
    CheckpointFile::requireSubstrate(entry.first, ns, "buffer");
  }
}

// A command in progress is the ITERATE (kind 0) or S_ITERATE (kind 1) of its line, with no more
// iterations left than the line asks for.
bool fitsItsCommand(const std::string& text, std::int32_t kind, std::int64_t remaining) {
  const ScriptLine line(text, false);
  const ScriptCommand::Kind command = ScriptCommand::fromKey(line.key);
  int asked = 0;
  return command == (kind == 0 ? ScriptCommand::ITERATE : ScriptCommand::S_ITERATE) &&
         ScriptNumber::readInt(line.value, asked) && remaining <= asked;
}

// The run counts on: a count near the top of its type would overflow as the run goes on.
long restoreIteration(Reader& in) {
  const std::int64_t iteration = in.value<std::int64_t>();
  if (iteration < 0 || iteration > std::numeric_limits<long>::max() / 2) {
    throw CheckpointError("its iteration " + std::to_string(iteration) + " is out of range");
  }
  return static_cast<long>(iteration);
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
  out.value(position.problemsBefore);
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
  saveRecords(out, records);
  saveReport(out, report);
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
  resumePosition.problemsBefore = in.value<std::uint64_t>();
  if (resumePosition.line == 0 || resumePosition.line > scriptLines.size() ||
      resumePosition.remaining < 0 ||
      resumePosition.remaining > std::numeric_limits<int>::max() ||
      resumePosition.command < -1 || resumePosition.command > 1 ||
      (resumePosition.command >= 0 && resumePosition.line == scriptLines.size())) {
    throw CheckpointError("its script position lies outside the script");
  }
  if (resumePosition.command >= 0 &&
      !fitsItsCommand(scriptLines[static_cast<std::size_t>(resumePosition.line)],
                      resumePosition.command, resumePosition.remaining)) {
    throw CheckpointError("its command in progress is not the command of its script line");
  }
  in.endSection();
  restoreSettings(in);
  in.beginSection("parameters");
  for (float* p : {&mutProbability, &hgtProbability, &hgtNsProbability, &hgtSsProbability,
                   &hgtSpProbability, &geneLossProbability, &geneLossNsProbability,
                   &geneLossSsProbability, &geneLossSpProbability}) {
    *p = in.value<float>();
  }
  iteration = restoreIteration(in);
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
  // The counts size the vessel's and the populations' lists: checked before anything is made.
  if (nsNumber < 0 || ssNumber < 0) throw CheckpointError("its substrate counts are negative");
  checkSubstrates(substrates, nsNumber, ssNumber);
  environment = std::make_unique<Environment>(&populations, substrates, flow,
                                              nsInflowConcentrations, volume);
  restoreEnvironment(in, *environment);
  checkEnvironment(*environment, nsNumber, ssNumber);
  PopulationState::restore(in, populations, environment.get(), substrates);
  restoreHistory(in, history);
  restoreRecords(in, records);
  restoreReport(in, report);
  if (resumePosition.problemsBefore > report.problems.size()) {
    throw CheckpointError("its count of problem lines does not match its records");
  }
  checkRestoredSizes();
}

void MiraProcessor::checkRestoredSizes() const {
  for (const std::vector<float>* list : {&nsInflowConcentrations, &nsInitialConcentrations}) {
    CheckpointFile::requireCount(list->size(), nsNumber, "inflow or initial concentrations");
  }
  CheckpointFile::requireCount(ssInitialConcentrations.size(), ssNumber, "initial concentrations");
  CheckpointFile::requireCount(nsPatternConcentrations.size(), nsNumber, "patterns");
  CheckpointFile::requireCount(nsPatternDurations.size(), nsNumber, "patterns");
  CheckpointFile::requireCount(nsPatternStart.size(), nsNumber, "patterns");
  CheckpointFile::requireCount(nsPatternPeriod.size(), nsNumber, "patterns");
  PopulationState::check(populations, nsNumber, ssNumber);
}

// The rest of the command in progress runs as one command, so that what a command does at its
// end (the records of its last iteration) happens as it would have.
std::size_t MiraProcessor::continueRestoredRun() {
  const auto line = static_cast<std::size_t>(resumePosition.line);
  RunLog::note("The run goes on from its checkpoint at iteration " + std::to_string(iteration) +
               " (script line " + std::to_string(editorLine(line)) + ")");
  // The line before the one to run is the last one done, should the run stop before the next.
  currentLine = static_cast<unsigned int>(resumePosition.command < 0 ? line - 1 : line);
  if (resumePosition.command < 0) return line;
  const int remaining = static_cast<int>(resumePosition.remaining);
  if (resumePosition.command == 0) {
    directProcess(remaining);
  } else {
    stochasticProcess(remaining);
  }
  return line + 1;
}
