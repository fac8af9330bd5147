#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "control/GrowingFile.h"
#include "control/MiraProcessor.h"
#include "control/SpectraFiles.h"

// A processor that also leaves the run's full record as text files in the working directory (or
// the folder it was handed):
// besides popSize.txt, log.txt and popCodes.txt, spectra.pop<k>.txt per population (its gene
// map at every iteration, written as the run goes) and, after the script, dump.txt,
// dump.substr.txt, events.txt and the run's records as populations.csv and events.csv. The files are completed even when the run failed or the
// script had no DECLARE line.
class MICROCOSM_EXPORT MiraProcessorTextOut : public MiraProcessor {
 public:
  // What the result files hold; the defaults give the full record. The history is kept whole
  // whatever the options, unless boundedMemory is set.
  struct OutputOptions {
    // popSize.txt, dump.substr.txt and the spectra files record every n-th iteration and the
    // last one of the run.
    long every = 1;
    bool spectra = true;
    // The run ends after the first iteration that leaves no cell population at or above the
    // minimal size, with a line in log.txt.
    bool stopWhenExtinct = false;
    // For callers that read nothing back but the files (the runner): the history keeps only
    // its latest recording and the substrate lines go straight to dump.substr.txt instead of
    // joining Settings::DUMP_SUBSTR, so memory stays bounded however long the run.
    bool boundedMemory = false;
  };

  // When the run writes checkpoint.mcp, its checkpoint, into the output folder (written whole
  // or not at all, replacing the previous one): every `every` iterations (0: never) and when the
  // run is interrupted or stopped. A stop ends the run like an interruption (the report says
  // kInterrupted): after iteration `stopAfter` in all (0: no limit) or after the iteration in
  // progress once `stopAfterTime` has passed since the run (or its resumption) began.
  struct CheckpointOptions {
    long every = 0;
    long stopAfter = 0;
    std::chrono::seconds stopAfterTime{0};
    bool stops() const { return stopAfter > 0 || stopAfterTime.count() > 0; }
  };
  static constexpr const char* kCheckpointFile = "checkpoint.mcp";

  MiraProcessorTextOut(Table* capturedNS, Table* capturedSS, Table* synthesized,
                       const std::filesystem::path& folder = {});

  // Continues the run of `scriptPath` in the output folder from the checkpoint `bytes` (the
  // content of its checkpoint.mcp there): the growing result files are cut back to their lengths at
  // the checkpoint and continued, the others written at the end, so that the files are those of
  // a run that was never stopped (log.txt says where it stopped and went on). The output options
  // are the checkpoint's, and so are strict mode and the checkpoint interval unless `overrides`
  // gives them. A checkpoint that is cut short, corrupt, of another format version or of another
  // script, or files shorter than at the checkpoint, throw CheckpointError before any file is
  // touched.
  struct Continuation {
    std::optional<bool> strict;
    std::optional<long> checkpointEvery;
    // Called once the checkpoint is accepted and the files are cut back to it, before the run
    // goes on (for example to say in run.json that the run is going again).
    std::function<void()> accepted;
  };
  void resumeFileScript(const std::string& scriptPath, const std::string& bytes,
                        const Continuation& overrides = {});
  // What the run goes on with after resumeFileScript: the checkpoint's or the overrides'.
  bool strictMode() const { return stopOnWarning; }
  const CheckpointOptions& checkpointOptions() const { return checkpoints; }
  void setCheckpointOptions(const CheckpointOptions& options) { checkpoints = options; }
  // Why the run stopped at a limit ("" when it did not): for the caller's message.
  const std::string& stopReason() const { return stoppedBy; }

  using MiraProcessor::processScript;
  void processScript() override;
  void initialization() override;
  void directProcess(int n) override;
  void stochasticProcess(int n) override;

  // The spectra files and dump.substr.txt first, so that popSize.txt is never ahead of them.
  void flush() override;

  // An `every` below 1 counts as 1.
  void setOutputOptions(const OutputOptions& options);
  const OutputOptions& outputOptions() const { return output; }
  // One per population, in set order.
  std::size_t spectraFileCount() const { return spectra.size(); }

 protected:
  void carryRunState(StateArchive& archive, ScriptPosition& position) override;
  void iterationCompleted(long done, long asked) override;
  void runInterrupted() override;
  // popCodes.txt is committed with the other result files (writeResultFiles()).
  void writePopCodes() override;

 private:
  // The ITERATE or S_ITERATE command in progress.
  struct Command {
    bool inProgress = false;
    std::int32_t kind = 0;
    long asked = 0;
    long done = 0;
    std::size_t problemsBefore = 0;
  };
  // A growing result file and its length at the checkpoint.
  struct FileLength {
    std::string name;
    std::uint64_t length;
  };

  void beginCommand(std::int32_t kind, long asked);
  ScriptPosition position() const;
  void writeCheckpoint();
  bool growingFilesOnDisk() const;
  std::vector<FileLength> growingFileLengths();
  void stopAtLimit();
  bool limitReached() const;
  void checkGrowingFileNames() const;
  void checkTextOutput() const;
  // Of the growing files at the checkpoint; their names are checked first.
  std::size_t spectraFilesAtCheckpoint() const;
  void cutGrowingFiles();

  // The records of an iteration left out by OutputOptions::every, kept in case it stays the
  // last one of the run.
  struct LastIteration {
    bool pending = false;
    std::string sizes;
    std::string substrates;
    std::vector<std::string> spectra;
  };

  void recordIteration();
  bool onRecordedIteration() const { return iteration % output.every == 0; }
  void noteNewPopulations();
  void recordSubstrates(const std::string& line);
  void recordSpectra();
  std::string spectraLine(std::size_t k) const;
  void keepLastIteration();
  void writeLastIteration();
  void stopIfExtinct();
  void writeResultFiles();
  // Flushes dump.substr.txt while a bounded run writes it; false when it could not be written.
  bool finishSubstrateFile();
  // Commits the files written at the end together and names those that could not be written
  // (dump.substr.txt after dump.txt when it grew during the run and was not written).
  void commitResultFiles(const std::vector<std::unique_ptr<AtomicFile>>& files,
                         const std::vector<std::string>& names, bool substratesWritten);
  // Names a result file among the unwritable files, popCodes.txt at its place.
  void noteUnwritableResult(const std::string& name);

  OutputOptions output;
  SpectraFiles spectra;
  std::unique_ptr<GrowingFile> substrateFile;  // dump.substr.txt while a bounded run goes on
  std::vector<long> appearedAt;  // per population, the iteration it appeared in
  LastIteration last;
  bool unrecordedIteration = false;  // the latest iteration was left out of the files
  bool insideStochasticCommand = false;
  bool popCodesDue = false;  // the run ended: popCodes.txt goes with the result files
  // Where popCodes.txt is named among the unwritable files: before the run's streams.
  std::size_t popCodesPlace = 0;
  CheckpointOptions checkpoints;
  Command command;
  std::chrono::steady_clock::time_point started;
  std::string stoppedBy;
  // The growing files' lengths at the checkpoint being written or resumed from.
  std::vector<FileLength> fileLengths;
};
