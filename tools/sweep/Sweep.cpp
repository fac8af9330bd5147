/*
 * Ties a sweep plan and its settings to one folder per run. pendingRuns decides which runs still
 * have to run; start and finish have the shapes of RunPool's Start and Finished callbacks and
 * launch a runner, fresh or resumed, then record how it ended. summary and writePopulations read
 * those records back from the folders' markers, so they reflect whatever runs have been recorded
 * when they are called. Each CSV is replaced in one rename, through a temporary file.
 */
#include "sweep/Sweep.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "control/Settings.h"
#include "sweep/ChildProcess.h"
#include "sweep/PopulationsTable.h"

namespace {

void writeAtomically(const std::filesystem::path& file,
                     const std::function<void(std::ostream&)>& contents) {
  const std::filesystem::path temporary = file.string() + ".tmp";
  {
    std::ofstream out(temporary.string(), std::ios::trunc);
    contents(out);
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, file);
}

}  // namespace

Sweep::Sweep(SweepPlan plan, SweepSettings settings)
    : plan_(std::move(plan)), settings_(std::move(settings)) {}

RunFolder Sweep::folder(std::size_t run) const {
  return RunFolder(settings_.directory / plan_.run(run).name);
}

RunIdentity Sweep::identity(std::size_t run) const {
  // The script plus "KEY=value" for each varied key, then for each case key, in axis order, with
  // keys put in normal form. preparedFor compares a folder against this identity.
  RunIdentity identity{plan_.script(run), {}};
  const std::vector<std::string> values = plan_.values(run);
  for (std::size_t axis = 0; axis < values.size(); ++axis) {
    identity.values.push_back(SweepGrid::normalKey(plan_.keys()[axis]) + "=" + values[axis]);
  }
  const std::vector<std::string>& caseKeys = plan_.grid().caseKeys();
  const std::vector<std::string> caseValues = plan_.caseValues(run);
  for (std::size_t k = 0; k < caseKeys.size(); ++k) {
    identity.values.push_back(SweepGrid::normalKey(caseKeys[k]) + "=" + caseValues[k]);
  }
  return identity;
}

std::vector<std::size_t> Sweep::pendingRuns() const {
  std::vector<std::size_t> pending;
  for (std::size_t run = 0; run < plan_.size(); ++run) {
    const RunFolder runFolder = folder(run);
    // A folder this tool did not make stops the whole sweep before any run starts.
    if (runFolder.foreign()) {
      throw std::runtime_error(runFolder.path().string() +
                               " was not made by microcosm-sweep and is not deleted: move it "
                               "away or choose another -o DIR");
    }
    const std::optional<RunMarker> marker = runFolder.marker();
    const bool kept = marker && !marker->retry;
    const bool continued = settings_.runnerResumes && runFolder.resumable();
    // A kept or resumable folder holding another identity is an error unless restartOtherRuns is
    // set. With it set the run is pending, and start prepares the folder anew because preparedFor
    // fails there too.
    if ((kept || continued) && !runFolder.preparedFor(identity(run))) {
      if (!settings_.restartOtherRuns) {
        throw std::runtime_error(
            runFolder.path().string() +
            (kept ? " holds a complete run of another script or plan: choose another -o DIR"
                  : " holds a run of another script or plan, which would go on from its "
                    "checkpoint: continue it with the script and --vary values it started with") +
            " (--force runs it again from the beginning)");
      }
      pending.push_back(run);
    } else if (!marker || marker->retry) {
      pending.push_back(run);
    }
  }
  return pending;
}

pid_t Sweep::start(std::size_t run) const {
  const RunFolder runFolder = folder(run);
  const std::filesystem::path& path = runFolder.path();
  try {
    std::vector<std::string> argv = {settings_.runner};
    // Resumes only a resumable folder prepared for this same identity. Its old marker is removed
    // so that the folder holds none while the resumed run goes on.
    const bool resume =
        settings_.runnerResumes && runFolder.resumable() && runFolder.preparedFor(identity(run));
    if (resume) {
      std::filesystem::remove(path / RunMarker::kFileName);
      argv.insert(argv.end(), {"--resume", path.string()});
    } else {
      // A fresh start prepares the folder with the identity and plugins, then runs the script
      // inside it with -C.
      runFolder.prepare(identity(run), settings_.plugins);
      argv.insert(argv.end(), {"-C", path.string(), (path / RunFolder::kScript).string()});
    }
    // A resumed run keeps the checkpoint's output options; --checkpoint-every and --strict
    // apply anew.
    argv.insert(argv.end(), settings_.runnerOptions.begin(), settings_.runnerOptions.end());
    // --threads is passed only when it was set.
    if (settings_.threads)
      argv.insert(argv.end(), {"--threads", std::to_string(*settings_.threads)});
    return ChildProcess::start(argv, (path / RunFolder::kOutput).string(),
                               (path / RunFolder::kErrors).string(), resume);
  } catch (const std::exception& error) {
    // Any failure to prepare or start is recorded and -1 returned, as RunPool's Start expects, so
    // the pool goes on with the other runs.
    recordFailure(run, error.what());
    return -1;
  }
}

// A run that could not start is recorded as failed and retried. When even that record cannot
// be written, the run has none: it counts as failed all the same and a resumed sweep runs it.
void Sweep::recordFailure(std::size_t run, const std::string& reason) const {
  try {
    folder(run).recordFailure(reason, settings_.ranBy);
  } catch (const std::exception& error) {
    std::cerr << "microcosm-sweep: cannot record run " << plan_.run(run).name << " (" << reason
              << "): " << error.what() << std::endl;
  }
}

void Sweep::finish(std::size_t run, int waitStatus, double seconds, bool stopped) const {
  // A child ended by an interruption is not recorded here.
  if (stopped) return;
  try {
    // A record that cannot be written is reported on standard error rather than thrown, so the
    // pool's other runs go on.
    folder(run).record(waitStatus, seconds, settings_.ranBy, settings_.outcomes.every);
  } catch (const std::exception& error) {
    std::cerr << "microcosm-sweep: cannot record run " << plan_.run(run).name << ": "
              << error.what() << std::endl;
  }
}

std::optional<bool> Sweep::completed(std::size_t run) const {
  const std::optional<RunMarker> marker = folder(run).marker();
  // No value without a marker; otherwise whether the marker says the run completed.
  if (!marker) return std::nullopt;
  return marker->completed();
}

// The minimal size of a population in the run: its script's, else the model's default.
double Sweep::minimalSize(std::size_t run) const {
  const std::string value = VariantScript(plan_.script(run)).declared("MIN_POP_SIZE");
  char* end = nullptr;
  const double size = std::strtod(value.c_str(), &end);
  // Only text that parses whole is taken: "0.5" gives 0.5, while an empty value, "10 cells" or a
  // trailing space falls back to the default.
  return value.empty() || *end != '\0' ? Settings::POPULATION_MIN_SIZE : size;
}

SummaryTable Sweep::summary() const {
  SummaryTable table(plan_.keys(), plan_.grid().caseKeys(), settings_.outcomes.sizesAt);
  for (std::size_t run = 0; run < plan_.size(); ++run) {
    const RunFolder runFolder = folder(run);
    const std::optional<RunMarker> marker = runFolder.marker();
    // Runs without a marker get no row. The row from the folder then gets its variant, seed,
    // values and case from the plan, and the case number is filled in only when caseOf is above 0.
    if (!marker) continue;
    SummaryRow row = runFolder.row(*marker, settings_.outcomes, minimalSize(run));
    row.variant = std::to_string(plan_.run(run).variant);
    row.seed = plan_.run(run).seed;
    row.values = plan_.values(run);
    if (plan_.caseOf(run) > 0) row.caseNumber = std::to_string(plan_.caseOf(run));
    row.caseValues = plan_.caseValues(run);
    table.add(std::move(row));
  }
  return table;
}

void Sweep::writePopulations() const {
  PopulationsTable table;
  for (std::size_t run = 0; run < plan_.size(); ++run) {
    const RunFolder runFolder = folder(run);
    const std::optional<RunMarker> marker = runFolder.marker();
    // Only completed runs whose folder holds a populations.csv are gathered.
    if (!marker || !marker->completed()) continue;
    std::ifstream csv((runFolder.path() / "populations.csv").string());
    if (csv) table.add(std::to_string(plan_.run(run).variant), plan_.run(run).seed, csv);
  }
  writeAtomically(settings_.directory / "populations.csv",
                  [&table](std::ostream& out) { table.write(out); });
}

void Sweep::writeSummary(const SummaryTable& table) const {
  // The summary is written first, then the populations table, which is read anew from the run
  // folders.
  writeAtomically(settings_.directory / "summary.csv",
                  [&table](std::ostream& out) { table.write(out); });
  writePopulations();
}
