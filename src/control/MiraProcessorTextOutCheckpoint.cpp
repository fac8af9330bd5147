#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "control/AtomicFile.h"
#include "control/MiraProcessorTextOut.h"
#include "control/RunLog.h"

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

void MiraProcessorTextOut::iterationCompleted(long done, long) {
  command.done = done;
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

void MiraProcessorTextOut::writeCheckpoint() {
  fileLengths = growingFileLengths();
  CheckpointFile::Writer out;
  saveRunState(out, position());
  AtomicFile file(pathOf(kCheckpointFile), true);
  file.stream() << out.bytes();
  commit(file, kCheckpointFile);
}

void MiraProcessorTextOut::saveRunState(CheckpointFile::Writer& out,
                                        const ScriptPosition& at) const {
  MiraProcessor::saveRunState(out, at);
  out.beginSection("text output");
  out.value<std::int64_t>(output.every);
  out.value<std::uint8_t>(output.spectra);
  out.value<std::uint8_t>(output.stopWhenExtinct);
  out.value<std::uint8_t>(output.boundedMemory);
  out.list(std::vector<std::int64_t>(appearedAt.begin(), appearedAt.end()));
  out.value<std::uint8_t>(last.pending);
  out.text(last.sizes);
  out.text(last.substrates);
  out.texts(last.spectra);
  out.value<std::uint8_t>(unrecordedIteration);
  out.value<std::uint64_t>(fileLengths.size());
  for (const FileLength& file : fileLengths) {
    out.text(file.name);
    out.value(file.length);
  }
  out.endSection();
}

void MiraProcessorTextOut::restoreRunState(CheckpointFile::Reader& in) {
  MiraProcessor::restoreRunState(in);
  in.beginSection("text output");
  output.every = std::max<long>(1, static_cast<long>(in.value<std::int64_t>()));
  output.spectra = in.value<std::uint8_t>() != 0;
  output.stopWhenExtinct = in.value<std::uint8_t>() != 0;
  output.boundedMemory = in.value<std::uint8_t>() != 0;
  const std::vector<std::int64_t> appeared = in.list<std::int64_t>();
  appearedAt.assign(appeared.begin(), appeared.end());
  last.pending = in.value<std::uint8_t>() != 0;
  last.sizes = in.text();
  last.substrates = in.text();
  last.spectra = in.texts();
  unrecordedIteration = in.value<std::uint8_t>() != 0;
  fileLengths.clear();
  const std::size_t count = in.length(16);
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = in.text();
    fileLengths.push_back({std::move(name), in.value<std::uint64_t>()});
  }
  in.endSection();
  checkGrowingFileNames();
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
                                            const std::string& bytes) {
  readScriptFile(scriptPath);
  CheckpointFile::Reader in(bytes);
  try {
    restoreRunState(in);
  } catch (const std::logic_error& inconsistent) {
    throw CheckpointError(std::string("its content is inconsistent: ") + inconsistent.what());
  }
  const std::size_t spectraCount = fileLengths.size() - (output.boundedMemory ? 2 : 1);
  cutGrowingFiles();
  spectra.continueFiles(output.spectra ? spectraCount : 0);
  if (output.boundedMemory) {
    substrateFile = std::make_unique<GrowingFile>(pathOf("dump.substr.txt"), true);
  }
  resuming = true;
  try {
    processScript();
  } catch (...) {
    resuming = false;
    throw;
  }
  resuming = false;
}
