#include "sweep/Sweep.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "sweep/ChildProcess.h"

Sweep::Sweep(SweepPlan plan, SweepSettings settings)
    : plan_(std::move(plan)), settings_(std::move(settings)) {}

RunFolder Sweep::folder(std::size_t run) const {
  return RunFolder(settings_.directory / plan_.run(run).name);
}

std::vector<std::size_t> Sweep::pendingRuns() const {
  std::vector<std::size_t> pending;
  for (std::size_t run = 0; run < plan_.size(); ++run) {
    const RunFolder runFolder = folder(run);
    if (runFolder.holdsOtherRun(plan_.script(run))) {
      throw std::runtime_error(runFolder.path().string() +
                               " holds a complete run of another script: choose another -o DIR");
    }
    if (!runFolder.marker()) pending.push_back(run);
  }
  return pending;
}

pid_t Sweep::start(std::size_t run) const {
  const RunFolder runFolder = folder(run);
  try {
    runFolder.prepare(plan_.script(run), settings_.plugins);
    const std::filesystem::path& path = runFolder.path();
    std::vector<std::string> argv = {settings_.runner, "-C", path.string(),
                                     (path / RunFolder::kScript).string()};
    if (settings_.threads)
      argv.insert(argv.end(), {"--threads", std::to_string(*settings_.threads)});
    return ChildProcess::start(argv, (path / RunFolder::kOutput).string(),
                               (path / RunFolder::kErrors).string());
  } catch (const std::exception& error) {
    runFolder.recordFailure(error.what());
    return -1;
  }
}

bool Sweep::finish(std::size_t run, int waitStatus, double seconds, bool stopped) const {
  if (stopped) return false;
  try {
    return folder(run).record(waitStatus, seconds).ok;
  } catch (const std::exception& error) {
    // Without its marker the run counts as incomplete and a resumed sweep runs it again.
    std::cerr << "microcosm-sweep: cannot record run " << plan_.run(run).name << ": "
              << error.what() << std::endl;
    return false;
  }
}

std::optional<bool> Sweep::completed(std::size_t run) const {
  const std::optional<RunMarker> marker = folder(run).marker();
  if (!marker) return std::nullopt;
  return marker->ok;
}

SummaryTable Sweep::summary() const {
  SummaryTable table(plan_.keys());
  for (std::size_t run = 0; run < plan_.size(); ++run) {
    const RunFolder runFolder = folder(run);
    const std::optional<RunMarker> marker = runFolder.marker();
    if (!marker) continue;
    SummaryRow row = runFolder.row(*marker);
    row.variant = std::to_string(plan_.run(run).variant);
    row.seed = plan_.run(run).seed;
    row.values = plan_.values(run);
    table.add(std::move(row));
  }
  return table;
}

void Sweep::writeSummary(const SummaryTable& table) const {
  const std::filesystem::path file = settings_.directory / "summary.csv";
  const std::filesystem::path temporary = settings_.directory / "summary.csv.tmp";
  {
    std::ofstream out(temporary.string(), std::ios::trunc);
    table.write(out);
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, file);
}
