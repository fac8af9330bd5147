#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "control/AtomicFile.h"
#include "control/MiraProcessorTextOut.h"
#include "control/RunLog.h"
#include "control/StateArchive.h"

// Checkpoints of a text-output run, and the resumption of a run from one.

void MiraProcessorTextOut::beginCommand(std::int32_t kind, long asked) {
  command = Command{true, kind, asked, 0, report.problems.size()};
}

MiraProcessor::ScriptPosition MiraProcessorTextOut::position() const {
  if (command.inProgress) {
    return ScriptPosition{scriptLineInProgress(), command.kind, command.asked - command.done,
                          command.problemsBefore};
  }
  return ScriptPosition{scriptLineInProgress() + 1ull, -1, 0, report.problems.size()};
}

// A run that ended by itself at this iteration (stop when extinct) has nothing left to go on
// with: no stop at a limit and no checkpoint.
void MiraProcessorTextOut::iterationCompleted(long done, long) {
  command.done = done;
  if (runStopped) return;
  if (limitReached()) return stopAtLimit();
  if (checkpoints.every > 0 && iteration % checkpoints.every == 0) writeCheckpoint();
}

bool MiraProcessorTextOut::limitReached() const {
  if (checkpoints.stopAfter > 0 && iteration >= checkpoints.stopAfter) return true;
  return checkpoints.stopAfterTime.count() > 0 &&
         std::chrono::steady_clock::now() - started >= checkpoints.stopAfterTime;
}

void MiraProcessorTextOut::stopAtLimit() {
  interrupted = runStopped = true;
  report.interruptedAt = iteration;
  const bool iterations = checkpoints.stopAfter > 0 && iteration >= checkpoints.stopAfter;
  report.interruptedBy = iterations ? "stop_after" : "stop_after_time";
  stoppedBy = iterations
                  ? "its limit of " + std::to_string(checkpoints.stopAfter) + " iterations"
                  : "its time limit of " + std::to_string(checkpoints.stopAfterTime.count()) + " s";
  RunLog::note("The run was stopped at iteration " + std::to_string(iteration) + " by " +
               stoppedBy + "; it can go on from its checkpoint");
  writeCheckpoint();
}

void MiraProcessorTextOut::runInterrupted() {
  if (checkpoints.every > 0 || checkpoints.stops()) writeCheckpoint();
}

// Everything written so far is flushed first (the growing files keep their lines in memory until
// a flush), so that the lengths do not depend on buffering.
std::vector<MiraProcessorTextOut::FileLength> MiraProcessorTextOut::growingFileLengths() {
  flush();
  std::vector<std::string> names = {"popSize.txt"};
  if (substrateFile) names.push_back("dump.substr.txt");
  for (std::size_t k = 0; k < spectra.size(); ++k) names.push_back(SpectraFiles::nameOf(k));
  std::vector<FileLength> lengths;
  for (const std::string& name : names) {
    std::error_code error;
    const std::uintmax_t length = std::filesystem::file_size(pathOf(name), error);
    lengths.push_back({name, error ? 0 : static_cast<std::uint64_t>(length)});
  }
  return lengths;
}

// A checkpoint promises that the growing files hold at least the lengths it names, after a
// power loss too: they reach the disk before it does. Should one not, the previous checkpoint
// stays, which the longer files still fit.
void MiraProcessorTextOut::writeCheckpoint() {
  fileLengths = growingFileLengths();
  if (!growingFilesOnDisk()) {
    noteUnwritable(kCheckpointFile);
    return;
  }
  CheckpointFile::Writer out;
  StateArchive archive(out);
  ScriptPosition at = position();
  carryRunState(archive, at);
  AtomicFile file(pathOf(kCheckpointFile), true);
  file.stream() << out.bytes();
  commit(file, kCheckpointFile);
}

// popSize.txt, dump.substr.txt when it grows, then the spectra files.
std::size_t MiraProcessorTextOut::spectraFilesAtCheckpoint() const {
  return fileLengths.size() - (output.boundedMemory ? 2 : 1);
}

bool MiraProcessorTextOut::growingFilesOnDisk() const {
  std::vector<std::string> paths;
  for (const FileLength& file : fileLengths) paths.push_back(pathOf(file.name));
  if (!AtomicFile::flushDataToDisk(paths)) return false;
  AtomicFile::flushFolderOf(pathOf(kCheckpointFile));  // the names of new spectra files
  return true;
}

void MiraProcessorTextOut::carryRunState(StateArchive& archive, ScriptPosition& at) {
  MiraProcessor::carryRunState(archive, at);
  archive.section("text output", [&] {
    archive.valueAs<std::int64_t>(output.every);
    archive.flag(output.spectra);
    archive.flag(output.stopWhenExtinct);
    archive.flag(output.boundedMemory);
    archive.listAs<std::int64_t>(appearedAt);
    archive.flag(last.pending);
    archive.text(last.sizes);
    archive.text(last.substrates);
    archive.texts(last.spectra);
    archive.flag(unrecordedIteration);
    archive.items(fileLengths, 16, [&](FileLength& file) {
      archive.text(file.name);
      archive.value(file.length);
    });
    if (archive.version() >= 2) archive.valueAs<std::int64_t>(checkpoints.every);
  });
  if (archive.restoring()) checkTextOutput();
}

// What the records of the next iterations index by population, and the files they continue.
void MiraProcessorTextOut::checkTextOutput() const {
  if (output.every < 1) throw CheckpointError("its recording interval is below 1");
  if (checkpoints.every < 0) throw CheckpointError("its checkpoint interval is negative");
  const std::size_t count = populations.size();
  CheckpointFile::requireCount(appearedAt.size(), static_cast<long>(count),
                               "list of the iterations populations appeared at");
  checkGrowingFileNames();
  const std::size_t spectraFiles = spectraFilesAtCheckpoint();
  // Populations made after the latest recording have no spectra file, and none after the
  // iteration a command left out of the files, yet.
  if (last.spectra.size() > count || spectraFiles > count) {
    throw CheckpointError("it keeps spectra of more populations than the community has");
  }
  if (!output.spectra && (spectraFiles > 0 || !last.spectra.empty())) {
    throw CheckpointError("it keeps spectra of a run that writes none");
  }
}

// Only the run's own growing files are ever cut: popSize.txt, dump.substr.txt when it grows,
// then the spectra files in order.
void MiraProcessorTextOut::checkGrowingFileNames() const {
  std::vector<std::string> expected = {"popSize.txt"};
  if (output.boundedMemory) expected.push_back("dump.substr.txt");
  for (std::size_t k = 0; expected.size() < fileLengths.size(); ++k) {
    expected.push_back(SpectraFiles::nameOf(k));
  }
  for (std::size_t i = 0; i < fileLengths.size(); ++i) {
    if (fileLengths[i].name != expected[i]) {
      throw CheckpointError("it names a result file \"" + fileLengths[i].name +
                            "\" this run does not write");
    }
  }
  if (fileLengths.size() < (output.boundedMemory ? 2u : 1u)) {
    throw CheckpointError("it lacks the lengths of the growing result files");
  }
}

// Every file is checked before any is cut.
void MiraProcessorTextOut::cutGrowingFiles() {
  for (const FileLength& file : fileLengths) {
    std::error_code error;
    const std::uintmax_t length = std::filesystem::file_size(pathOf(file.name), error);
    if (error || length < file.length) {
      throw CheckpointError(file.name + " is missing or shorter than at the checkpoint (" +
                            std::to_string(file.length) + " bytes)");
    }
  }
  for (const FileLength& file : fileLengths) {
    std::filesystem::resize_file(pathOf(file.name), file.length);
  }
}

void MiraProcessorTextOut::resumeFileScript(const std::string& scriptPath,
                                            const std::string& bytes,
                                            const Continuation& overrides) {
  readScriptFile(scriptPath);
  CheckpointFile::Reader in(bytes);
  StateArchive archive(in);
  try {
    carryRunState(archive, resumePosition);
  } catch (const std::logic_error& inconsistent) {
    throw CheckpointError(std::string("its content is inconsistent: ") + inconsistent.what());
  }
  if (overrides.strict) setStopOnWarning(*overrides.strict);
  if (overrides.checkpointEvery) checkpoints.every = *overrides.checkpointEvery;
  const std::size_t spectraCount = spectraFilesAtCheckpoint();
  cutGrowingFiles();
  spectra.continueFiles(output.spectra ? spectraCount : 0);
  if (output.boundedMemory) {
    substrateFile = std::make_unique<GrowingFile>(pathOf("dump.substr.txt"), true);
  }
  if (overrides.accepted) overrides.accepted();
  resuming = true;
  try {
    processScript();
  } catch (...) {
    resuming = false;
    throw;
  }
  resuming = false;
}
