/*
 * Saves a run's state to a checkpoint or restores it, using the same functions both ways: each
 * part of the model is a named StateArchive section whose carry function writes the fields when
 * saving and reads them back into the same fields when `archive.restoring()`. Because one function
 * does both, the order of the calls in carryRunState is the checkpoint's layout, so a field added
 * in one place is added to both directions. On restore, every list read is checked against the
 * substrate and population counts read before it, and a mismatch throws CheckpointError. Version
 * tests let older checkpoints load: fields and sections added later are skipped or given defaults.
 * continueRestoredRun then resumes the script at the restored position.
 */
#include <algorithm>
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
#include "control/StateArchive.h"
#include "populations/PolymorphPopulation.h"
#include "populations/PopulationState.h"
#include "strategies/trophic/SemiInhibitoryIncreaser.h"

// The processor's part of a checkpoint: one section per part of the run, each carried both ways
// by one function.

namespace {

// The macro turns each name in MICROCOSM_SETTINGS_SCALARS into an `archive.value` call, so these
// values are carried in that list's order; adding or moving a name shifts everything read after
// it.
void carrySettings(StateArchive& archive) {
  archive.section("settings", [&] {
#define MICROCOSM_CARRY(name) archive.value(Settings::name);
    MICROCOSM_SETTINGS_SCALARS(MICROCOSM_CARRY)
#undef MICROCOSM_CARRY
    archive.value(SemiInhibitoryIncreaser::numOfActivators);
    archive.value(SemiInhibitoryIncreaser::numOfInhibitors);
    archive.texts(Settings::DUMP);
    archive.texts(Settings::DUMP_SUBSTR);
  });
}

void carryNameIndex(StateArchive& archive, std::map<std::string, int>& index) {
  // Each entry is carried as its name followed by its index.
  archive.entries(index, 12, [&](std::string& name, int& k) {
    archive.text(name);
    archive.value(k);
  });
}

// What the model indexes by a substrate number must have one entry per substrate.
void checkSubstrates(const SubstratesSet& set, int ns, int ss) {
  // carrySubstrates passes the set's own counts, so there this test cannot fail and only the list
  // checks below matter; carryRunState passes the declared nsNumber and ssNumber, which the set
  // must agree with.
  if (set.nsNumber != ns || set.ssNumber != ss) {
    throw CheckpointError("its substrate counts disagree with each other");
  }
  CheckpointFile::requireCount(set.nsConcentrations.size(), ns, "nonspecific concentrations");
  CheckpointFile::requireCount(set.ssConcentrations.size(), ss, "specific concentrations");
  // Every index a name maps to is checked against the count of its own kind of substrate.
  for (const auto& entry : set.nsIndexByName) {
    CheckpointFile::requireSubstrate(entry.second, ns, "name index");
  }
  for (const auto& entry : set.ssIndexByName) {
    CheckpointFile::requireSubstrate(entry.second, ss, "name index");
  }
}

void carrySubstrates(StateArchive& archive, SubstratesSet& set) {
  archive.value(set.nsNumber);
  archive.value(set.ssNumber);
  carryNameIndex(archive, set.nsIndexByName);
  carryNameIndex(archive, set.ssIndexByName);
  archive.texts(set.nsNames);
  archive.texts(set.ssNames);
  archive.list(set.nsConcentrations);
  archive.list(set.ssConcentrations);
  archive.value(set.volume);
  // The counts size the vessel's and the populations' lists: checked before anything is made.
  if (archive.restoring()) {
    if (set.nsNumber < 0 || set.ssNumber < 0) {
      throw CheckpointError("its substrate counts are negative");
    }
    checkSubstrates(set, set.nsNumber, set.ssNumber);
  }
}

// The vessel keeps one request per substrate and one inflow value per nonspecific substrate, and
// its buffers are keyed by nonspecific substrate number; each is checked so later indexing stays
// within the lists.
void checkEnvironment(const Environment& vessel, int ns, int ss) {
  checkSubstrates(vessel.substrates, ns, ss);
  CheckpointFile::requireCount(vessel.nsRequests.size(), ns, "vessel's requests");
  CheckpointFile::requireCount(vessel.ssRequests.size(), ss, "vessel's requests");
  CheckpointFile::requireCount(vessel.inflowNS.size(), ns, "inflow");
  for (const auto& entry : vessel.buffers) {
    CheckpointFile::requireSubstrate(entry.first, ns, "buffer");
  }
}

void carryEnvironment(StateArchive& archive, Environment& vessel, int ns, int ss) {
  archive.section("environment", [&] {
    carrySubstrates(archive, vessel.substrates);
    // SS requests come before NS requests; the same order is used when reading, so the two cannot
    // be swapped in only one direction.
    archive.list(vessel.ssRequests);
    archive.list(vessel.nsRequests);
    archive.entries(vessel.buffers, 8, [&](int& k, float& c) {
      archive.value(k);
      archive.value(c);
    });
    archive.value(vessel.flow);
    archive.list(vessel.inflowNS);
    archive.value(vessel.totalVolume);
    archive.flag(vessel.stillVesselReported);
  });
  // Checked only after the whole section is read, against the counts the parameters section
  // restored.
  if (archive.restoring()) checkEnvironment(vessel, ns, ss);
}

// Each row is carried as its own list, so rows may differ in length.
template <typename T>
void carryTable(StateArchive& archive, std::vector<std::vector<T>>& table) {
  archive.items(table, 8, [&](std::vector<T>& row) { archive.list(row); });
}

void carryHistory(StateArchive& archive, MiraHistory& history) {
  archive.section("history", [&] {
    carryTable(archive, history.popSizesLog);
    carryTable(archive, history.nsConcentrationsLog);
    carryTable(archive, history.ssConcentrationsLog);
    archive.texts(history.events);
    carryTable(archive, history.popSizeSeries);
    archive.flag(history.keepsOnlyLatest);
  });
}

// The state is copied out and carried word by word; when restoring, the copy is filled and then
// handed to `restore`, which may refuse it.
void carryGenerator(StateArchive& archive, RandomGenerator& generator) {
  archive.section("generator", [&] {
    RandomGenerator::State state = generator.state();
    for (std::uint32_t& word : state.words) archive.value(word);
    archive.value(state.front);
    archive.value(state.rear);
    if (archive.restoring() && !generator.restore(state)) {
      throw CheckpointError("the random generator's state is invalid");
    }
  });
}

// Integer fields are carried through fixed-width types so that the layout does not depend on the
// size of `long` or `int`.
void carryPopulationRecord(StateArchive& archive, RunRecords::Population& p) {
  archive.value(p.number);
  archive.text(p.kind);
  archive.text(p.genes);
  archive.text(p.origin);
  archive.listAs<std::int32_t>(p.parents);
  archive.valueAs<std::int64_t>(p.created);
  archive.optionalAs<std::int64_t>(p.extinct);
  archive.value(p.finalSize);
  // A version 2 checkpoint has no `revived` field, so the record keeps whatever value it had
  // before reading.
  if (archive.version() >= 3) archive.optionalAs<std::int64_t>(p.revived);
}

void carryEventRecord(StateArchive& archive, RunRecords::Event& e) {
  archive.valueAs<std::int64_t>(e.iteration);
  archive.text(e.kind);
  archive.text(e.trigger);
  archive.optionalAs<std::int32_t>(e.population);
  archive.text(e.gene);
  archive.optionalAs<double>(e.from);
  archive.optionalAs<double>(e.to);
  archive.optionalAs<double>(e.share);
  archive.optionalAs<std::int32_t>(e.newPopulation);
  archive.flag(e.applied);
  archive.text(e.reason);
  // `growthRate`, like `revived`, is only read from version 3 on.
  if (archive.version() >= 3) archive.optionalAs<double>(e.growthRate);
}

void carryGrowthWindow(StateArchive& archive, RunRecords::GrowthWindow& w) {
  archive.valueAs<std::uint64_t>(w.event);
  archive.value(w.population);
  archive.value(w.startSize);
  archive.valueAs<std::int64_t>(w.end);
}

// A pending window points at an applied cell addition and at a population of the community.
void checkGrowthWindows(const std::vector<RunRecords::GrowthWindow>& windows,
                        const std::vector<RunRecords::Event>& events, std::size_t populations) {
  // Example: with 3 events recorded, a window naming event 5, an event that is not an applied
  // cell_addition, or a population index outside the community throws.
  for (const RunRecords::GrowthWindow& w : windows) {
    if (w.event >= events.size() || events[w.event].kind != "cell_addition" ||
        !events[w.event].applied || w.population < 0 ||
        static_cast<std::size_t>(w.population) >= populations) {
      throw CheckpointError("a cell addition it awaits the growth of is not in its records");
    }
  }
}

// What the records are asked for: the sizes at chosen iterations and the invasion window.
void carryRecordsAsked(StateArchive& archive, RunRecords& records) {
  // When saving, the current requests are written. A checkpoint before version 3 has none stored,
  // so restoring it gives no size iterations and the default window.
  std::vector<long> iterations = records.sizesAtIterations();
  long window = records.invasionWindow();
  if (archive.restoring() && archive.version() < 3) {
    iterations.clear();
    window = RunRecords::kDefaultInvasionWindow;
  } else {
    archive.listAs<std::int64_t>(iterations);
    archive.valueAs<std::int64_t>(window);
  }
  if (!archive.restoring()) return;
  const bool negative =
      std::any_of(iterations.begin(), iterations.end(), [](long i) { return i < 0; });
  // Example: window 0 or an iteration of -1 is refused; window 1 and iteration 0 are accepted.
  if (window < 1 || negative) {
    throw CheckpointError(
        "its invasion window or an iteration whose sizes it keeps is out of range");
  }
  records.setSizesAtIterations(std::move(iterations));
  records.setInvasionWindow(window);
}

// What populations.csv, events.csv and run.json's sizes are made of at the end of the run.
// Checkpoints before version 3 kept the first iteration a population ever fell below the
// minimal size: a population at or above it now has no spell below it to date.
void forgetOldExtinctionsOfLivePopulations(std::vector<RunRecords::Population>& records,
                                           const PopulationSet& set) {
  // Only records that have a matching population in the set are looked at; extra records on either
  // side are left unchanged.
  for (std::size_t k = 0; k < records.size() && k < set.size(); ++k) {
    if (set.populations[k]->getPopulationSize() >= Settings::POPULATION_MIN_SIZE) {
      records[k].extinct.reset();
    }
  }
}

// The lists are copied, carried and, when restoring, put back with a single `restore` call. The
// growth-window check uses `set.size()`, so carryRunState must carry the populations before the
// records.
void carryRecords(StateArchive& archive, RunRecords& records, const PopulationSet& set) {
  archive.section("records", [&] {
    std::vector<RunRecords::Population> populations = records.populations();
    std::vector<RunRecords::Event> events = records.events();
    std::vector<RunRecords::Sizes> sizesAt = records.sizesAt();
    std::vector<RunRecords::GrowthWindow> windows = records.growthWindows();
    archive.items(populations, 32, [&](RunRecords::Population& p) {
      carryPopulationRecord(archive, p);
    });
    archive.items(events, 32, [&](RunRecords::Event& e) { carryEventRecord(archive, e); });
    // Before version 3 these two lists are not in the checkpoint, and the copies stay as the reset
    // records held them.
    if (archive.version() >= 3) {
      archive.items(sizesAt, 16, [&](RunRecords::Sizes& s) {
        archive.valueAs<std::int64_t>(s.iteration);
        archive.list(s.sizes);
      });
      archive.items(windows, 28,
                    [&](RunRecords::GrowthWindow& w) { carryGrowthWindow(archive, w); });
    }
    carryRecordsAsked(archive, records);
    if (!archive.restoring()) return;
    // Windows are checked against the events read a few lines above in this same section, not
    // against the old records.
    checkGrowthWindows(windows, events, set.size());
    if (archive.version() < 3) forgetOldExtinctionsOfLivePopulations(populations, set);
    records.restore(std::move(populations), std::move(events), std::move(sizesAt),
                    std::move(windows));
  });
}

// The problem lines so far and the seed, so that the report of the whole run is complete.
void carryReport(StateArchive& archive, RunReport& report) {
  // `problems` must be carried for carryRunState's later test of problemsBefore against its size.
  archive.section("report", [&] {
    archive.texts(report.problems);
    archive.texts(report.refusedPopulations);
    archive.flag(report.seeded);
    archive.value(report.seed);
    archive.flag(report.seedFromScript);
  });
}

// A command in progress is the ITERATE (kind 0) or S_ITERATE (kind 1) of its line, with no more
// iterations left than the line asks for.
bool fitsItsCommand(const std::string& text, std::int32_t kind, std::int64_t remaining) {
  // Example: for line "ITERATE 100", kind 0 with remaining 40 fits, remaining 150 does not, and
  // kind 1 does not fit because the key is not S_ITERATE; a value that does not read as an int
  // never fits.
  const ScriptLine line(text, false);
  const ScriptCommand::Kind command = ScriptCommand::fromKey(line.key);
  int asked = 0;
  return command == (kind == 0 ? ScriptCommand::ITERATE : ScriptCommand::S_ITERATE) &&
         ScriptNumber::readInt(line.value, asked) && remaining <= asked;
}

// The run counts on: a count near the top of its type would overflow as the run goes on.
void requireIterationInRange(long iteration) {
  // The upper limit is half of long's maximum, which leaves headroom for the count to keep
  // growing.
  if (iteration < 0 || iteration > std::numeric_limits<long>::max() / 2) {
    throw CheckpointError("its iteration " + std::to_string(iteration) + " is out of range");
  }
}

void requireListsFit(const std::vector<const std::vector<float>*>& lists, int count,
                     const std::string& what) {
  for (const std::vector<float>* list : lists) CheckpointFile::requireCount(list->size(), count, what);
}

}  // namespace


// Only the first section's first text is read, which is the path carryScriptPosition writes first,
// so the rest of the checkpoint is not parsed.
std::string MiraProcessor::checkpointScriptPath(const std::string& bytes) {
  CheckpointFile::Reader in(bytes);
  in.beginSection("script");
  return in.text();
}

// The hash covers the kept lines, each ending in '\n'. Lines that the file reading dropped are not
// part of it, so two files that differ only in dropped lines hash the same.
std::uint64_t MiraProcessor::scriptHash() const {
  std::string text;
  for (const std::string& line : scriptLines) text += line + '\n';
  return CheckpointFile::hash(text);
}

// Both hooks do nothing here; a subclass overrides them.
void MiraProcessor::iterationCompleted(long, long) {}

void MiraProcessor::runInterrupted() {}

void MiraProcessor::carryScriptPosition(StateArchive& archive, ScriptPosition& position) {
  archive.section("script", [&] {
    // When restoring, the stored path is read into this local copy and then discarded.
    std::string path = scriptPath;  // a restored run keeps the script it was handed
    archive.text(path);
    // When saving, the current hash is written. When restoring, `hash` is overwritten by the
    // stored value and compared with the hash of the lines loaded now.
    std::uint64_t hash = scriptHash();
    archive.value(hash);
    if (archive.restoring() && hash != scriptHash()) {
      throw CheckpointError("it was taken of another script (or the script changed since)");
    }
    archive.value(position.line);
    archive.value(position.command);
    archive.value(position.remaining);
    archive.value(position.problemsBefore);
    if (archive.restoring()) checkScriptPosition(position);
  });
}

void MiraProcessor::checkScriptPosition(const ScriptPosition& position) const {
  if (position.line == 0 || position.line > scriptLines.size() || position.remaining < 0 ||
      position.remaining > std::numeric_limits<int>::max() || position.command < -1 ||
      position.command > 1 || (position.command >= 0 && position.line == scriptLines.size())) {
    throw CheckpointError("its script position lies outside the script");
  }
  if (position.command >= 0 &&
      !fitsItsCommand(scriptLines[static_cast<std::size_t>(position.line)], position.command,
                      position.remaining)) {
    throw CheckpointError("its command in progress is not the command of its script line");
  }
}

void MiraProcessor::carryParameters(StateArchive& archive) {
  archive.section("parameters", [&] {
    // The nine probabilities are carried in this fixed order.
    for (float* p : {&mutProbability, &hgtProbability, &hgtNsProbability, &hgtSsProbability,
                     &hgtSpProbability, &geneLossProbability, &geneLossNsProbability,
                     &geneLossSsProbability, &geneLossSpProbability}) {
      archive.value(*p);
    }
    archive.valueAs<std::int64_t>(iteration);
    // Checked right after it is read, before the counts that follow are trusted.
    if (archive.restoring()) requireIterationInRange(iteration);
    archive.value(nsNumber);
    archive.value(ssNumber);
    archive.value(flow);
    archive.value(volume);
    archive.list(nsInflowConcentrations);
    archive.list(nsInitialConcentrations);
    archive.list(ssInitialConcentrations);
    archive.value(sSetTraits);
    archive.flag(populationBeforeSubstrates);
    archive.value(randomSeed);
    archive.flag(randomSeedGiven);
    carryTable(archive, nsPatternConcentrations);
    carryTable(archive, nsPatternDurations);
    archive.list(nsPatternStart);
    archive.list(nsPatternPeriod);
  });
  // Each per-substrate list must have exactly one entry per declared substrate, or applyNsPatterns
  // and the vessel would index past its end.
  if (!archive.restoring()) return;
  if (nsNumber < 0 || ssNumber < 0) throw CheckpointError("its substrate counts are negative");
  requireListsFit({&nsInflowConcentrations, &nsInitialConcentrations}, nsNumber,
                  "inflow or initial concentrations");
  requireListsFit({&ssInitialConcentrations}, ssNumber, "initial concentrations");
  CheckpointFile::requireCount(nsPatternConcentrations.size(), nsNumber, "patterns");
  CheckpointFile::requireCount(nsPatternDurations.size(), nsNumber, "patterns");
  CheckpointFile::requireCount(nsPatternStart.size(), nsNumber, "patterns");
  CheckpointFile::requireCount(nsPatternPeriod.size(), nsNumber, "patterns");
}

// How the run was asked to run and what it already told: a continuation stops on a warning as
// the run was asked to, and names an unknown key no more than once in the whole run.
void MiraProcessor::carryConduct(StateArchive& archive) {
  // A checkpoint before version 2 has no conduct section; restoring it leaves the flag and the key
  // advisor as they are.
  if (archive.restoring() && archive.version() < 2) return;
  archive.section("conduct", [&] {
    archive.flag(stopOnWarning);
    keyAdvisor.carry(archive);
  });
}

// Restoring first resets the run state so that nothing from an earlier run mixes with the restored
// values. Saving dereferences `environment`, so a checkpoint can only be taken once the
// declarations have built the vessel.
void MiraProcessor::carryRunState(StateArchive& archive, ScriptPosition& position) {
  if (archive.restoring()) resetRunState();
  carryScriptPosition(archive, position);
  carrySettings(archive);
  carryParameters(archive);
  carryGenerator(archive, generator);
  archive.section("substrates", [&] { carrySubstrates(archive, substrates); });
  // The vessel is rebuilt from the restored parameters and substrates, and carryEnvironment then
  // overwrites its fields with their saved values.
  if (archive.restoring()) {
    checkSubstrates(substrates, nsNumber, ssNumber);
    environment = std::make_unique<Environment>(&populations, substrates, flow,
                                                nsInflowConcentrations, volume);
  }
  carryEnvironment(archive, *environment, nsNumber, ssNumber);
  PopulationState::carry(archive, populations, environment.get(), substrates);
  carryHistory(archive, history);
  carryRecords(archive, records, populations);
  carryReport(archive, report);
  // The problems counted at the start of the command in progress cannot outnumber the problems
  // restored.
  if (archive.restoring() && position.problemsBefore > report.problems.size()) {
    throw CheckpointError("its count of problem lines does not match its records");
  }
  carryConduct(archive);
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
  // checkScriptPosition has already limited `remaining` to int's range, so this cast keeps its
  // value.
  const int remaining = static_cast<int>(resumePosition.remaining);
  if (resumePosition.command == 0) {
    directProcess(remaining);
  } else {
    stochasticProcess(remaining);
  }
  return line + 1;
}
