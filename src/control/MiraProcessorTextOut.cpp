/*
 * Extends the processor so that each iteration's population sizes, substrate lines and
 * per-population gene maps reach text files as the run goes, and the remaining result files are
 * written at the end. processScript resets the per-run state unless resuming, runs the base
 * script, and writes the result files whether the script finishes or throws. directProcess and
 * stochasticProcess share insideStochasticCommand, so a stochastic command's bookkeeping and its
 * last-iteration capture happen once, when the command ends, rather than per iteration. Iterations
 * left out by OutputOptions::every are kept in `last`, so that the final one still reaches the
 * files. With boundedMemory, substrate lines stream into a GrowingFile instead of accumulating in
 * Settings::DUMP_SUBSTR.
 */
#include "control/MiraProcessorTextOut.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

#include "control/NumberText.h"
#include "control/AtomicFile.h"
#include "control/Settings.h"
#include "populations/PolymorphPopulation.h"

MiraProcessorTextOut::MiraProcessorTextOut(Table* capturedNS, Table* capturedSS,
                                           Table* synthesized, const std::filesystem::path& folder)
    : MiraProcessor(capturedNS, capturedSS, synthesized, folder) {}

void MiraProcessorTextOut::setOutputOptions(const OutputOptions& options) {
  output = options;
  // onRecordedIteration takes iteration % every, so a value of 0 or below must not get through;
  // for example, every = 0 or -3 becomes 1 and records every iteration.
  output.every = std::max(1L, options.every);
}

void MiraProcessorTextOut::processScript() {
  spectra.setFolder(outputFolder);
  // A resumed run keeps its spectra files, appearance iterations and pending last iteration as
  // they stand.
  if (!resuming) {
    spectra.clear();
    appearedAt.clear();
    last = LastIteration();
    unrecordedIteration = false;
  }
  insideStochasticCommand = false;
  command = Command();
  stoppedBy.clear();
  started = std::chrono::steady_clock::now();
  try {
    MiraProcessor::processScript();
  } catch (...) {
    writeResultFiles();
    throw;
  }
  writeResultFiles();
  // A finished run leaves no checkpoint to go on from.
  if (report.outcome == RunReport::Outcome::kCompleted) {
    std::remove(pathOf(kCheckpointFile).c_str());
  }
}

void MiraProcessorTextOut::initialization() {
  history.keepsOnlyLatest = output.boundedMemory;
  MiraProcessor::initialization();
  if (output.boundedMemory) {
    // The file starts with the substrate lines already gathered in Settings::DUMP_SUBSTR; later
    // lines are appended to it directly.
    substrateFile = std::make_unique<GrowingFile>(pathOf("dump.substr.txt"));
    for (const std::string& text : Settings::DUMP_SUBSTR) {
      substrateFile->sputn(text.data(), static_cast<std::streamsize>(text.size()));
    }
  }
  // Populations present at initialization count as having appeared at iteration 0.
  appearedAt.assign(populations.size(), 0);
  if (!output.spectra) return;
  for (std::size_t k = 0; k < populations.size(); ++k) {
    spectra.add("P" + std::to_string(k));
    spectra.append(k, populations.populations[k]->getGeneMap());
  }
}

// Inside a stochastic command the caller's flag is looked at only between whole stochastic
// iterations (its draws and events, then this iteration), so that a checkpoint never falls
// between the two.
void MiraProcessorTextOut::directProcess(int n) {
  if (!insideStochasticCommand) beginCommand(0, n);
  // runStopped, set by stopIfExtinct, ends the loop after the current iteration; the interrupt
  // flag is checked here only outside a stochastic command.
  for (int i = 0; i < n && !runStopped && (insideStochasticCommand || !stopIfInterrupted()); ++i) {
    iterateOnce();
    recordIteration();
    flushIfDue();
    stopIfExtinct();
    reportProgress(i + 1, n);
    if (!insideStochasticCommand) iterationCompleted(i + 1, n);
  }
  if (!insideStochasticCommand) command.inProgress = false;
  // A stochastic command keeps its last iteration once, when it ends.
  if (!insideStochasticCommand) keepLastIteration();
}

void MiraProcessorTextOut::stochasticProcess(int n) {
  beginCommand(1, n);
  insideStochasticCommand = true;
  try {
    MiraProcessor::stochasticProcess(n);
  } catch (...) {
    insideStochasticCommand = false;
    throw;
  }
  insideStochasticCommand = false;
  command.inProgress = false;
  keepLastIteration();
}

void MiraProcessorTextOut::recordIteration() {
  last.pending = false;
  noteNewPopulations();
  const bool recorded = onRecordedIteration();
  // With every = 10, iteration 7 is unrecorded: only the history statistics below take it, and
  // keepLastIteration may capture it later.
  unrecordedIteration = !recorded;
  const SubstratesSet& vessel = environment->substrates;
  history.addPopulationsSizeStatistics(populations.getPopSizes(), recorded);
  history.addNonspecificSubstratesStatistics(vessel.nsConcentrations);
  history.addSpecificSubstratesStatistics(vessel.ssConcentrations);
  if (!recorded) return;
  recordSubstrates(substrateDumpLine(true));
  recordSpectra();
}

void MiraProcessorTextOut::noteNewPopulations() {
  // resize only appends, so existing entries keep their iteration and each new population gets the
  // current one.
  appearedAt.resize(populations.size(), iteration);
}

void MiraProcessorTextOut::recordSubstrates(const std::string& line) {
  if (substrateFile) {
    substrateFile->sputn(line.data(), static_cast<std::streamsize>(line.size()));
  } else {
    Settings::DUMP_SUBSTR.push_back(line);
  }
}

void MiraProcessorTextOut::recordSpectra() {
  if (!output.spectra) return;
  // A spectra file is added for each population that appeared since the last recording, starting
  // at the first index without a file.
  for (std::size_t k = spectra.size(); k < populations.size(); ++k) {
    spectra.add("Population " + std::to_string(k) + " added at iteration " +
                std::to_string(appearedAt[k]));
  }
  const std::string start = "Iter " + std::to_string(iteration) + "\t";
  for (std::size_t k = 0; k < spectra.size(); ++k) {
    spectra.append(k, start, populations.populations[k]->getGeneMap());
  }
}

void MiraProcessorTextOut::flush() {
  spectra.flush();
  if (substrateFile) substrateFile->flushLines();
  MiraProcessor::flush();
}

std::string MiraProcessorTextOut::spectraLine(std::size_t k) const {
  return "Iter " + std::to_string(iteration) + "\t" + populations.populations[k]->getGeneMap();
}

// The state at the end of an iteration command is that of its last iteration; what follows may
// change it before the run ends, so the records are taken now.
void MiraProcessorTextOut::keepLastIteration() {
  // When the latest iteration was already written, nothing is kept.
  if (!unrecordedIteration) return;
  unrecordedIteration = false;
  last.pending = true;
  // The sizes line comes from the entry that recordIteration added last.
  last.sizes = MiraHistory::sizesLine(history.popSizesLog.back());
  last.substrates = substrateDumpLine(true);
  last.spectra.clear();
  if (!output.spectra) return;
  for (std::size_t k = 0; k < populations.size(); ++k) last.spectra.push_back(spectraLine(k));
}

void MiraProcessorTextOut::writeLastIteration() {
  if (!last.pending) return;
  last.pending = false;
  // popSize.txt is appended to directly, so the kept line lands after the lines of the recorded
  // iterations.
  std::ofstream sizes(pathOf("popSize.txt"), std::ios::app);
  sizes << last.sizes << '\n';
  sizes.flush();
  if (!sizes) noteUnwritable("popSize.txt");
  recordSubstrates(last.substrates);
  // Populations may have appeared after the last recorded iteration, so they get their files
  // before their lines are appended.
  for (std::size_t k = spectra.size(); k < last.spectra.size(); ++k) {
    spectra.add("Population " + std::to_string(k) + " added at iteration " +
                std::to_string(appearedAt[k]));
  }
  for (std::size_t k = 0; k < last.spectra.size(); ++k) spectra.append(k, last.spectra[k]);
}

void MiraProcessorTextOut::stopIfExtinct() {
  if (!output.stopWhenExtinct) return;
  for (std::size_t k = 0; k < populations.size(); ++k) {
    // Phage populations do not count; a single cell population at or above the minimum keeps the
    // run going.
    if (!populations.isPhage(static_cast<int>(k)) &&
        populations.populations[k]->getPopulationSize() >= Settings::POPULATION_MIN_SIZE) {
      return;
    }
  }
  runStopped = true;
  std::string text = "No cell population is at or above the minimal size (";
  appendNumber(text, Settings::POPULATION_MIN_SIZE);
  history.addEvent(text + " cells): the run stops here (stop when extinct)", iteration);
}

// The files written at the end reach the disk together, one wait for all of them, and their
// names with one flush of the folder. A file that could not be written is named in file order.
void MiraProcessorTextOut::writeResultFiles() {
  // The kept last iteration goes out first, so that its substrate line is in DUMP_SUBSTR or the
  // growing file before dump.substr.txt is completed.
  writeLastIteration();
  std::vector<std::unique_ptr<AtomicFile>> files;
  std::vector<std::string> names;
  const auto add = [this, &files, &names](const std::string& name) -> std::ostream& {
    files.push_back(std::make_unique<AtomicFile>(pathOf(name)));
    names.push_back(name);
    return files.back()->stream();
  };
  // popCodes.txt is written only when writePopCodes asked for it, and only once.
  if (popCodesDue) populations.printPopCodes(add("popCodes.txt"));
  popCodesDue = false;
  std::ostream& dump = add("dump.txt");
  for (const std::string& text : Settings::DUMP) dump << text;
  const bool substratesGrew = substrateFile != nullptr;
  // A growing file is only flushed and checked here; otherwise dump.substr.txt is built from
  // DUMP_SUBSTR together with the others.
  const bool substratesWritten = !substratesGrew || finishSubstrateFile();
  if (!substratesGrew) {
    std::ostream& substrates = add("dump.substr.txt");
    for (const std::string& text : Settings::DUMP_SUBSTR) substrates << text;
  }
  history.outEvents(add("events.txt"));
  records.writePopulations(add(RunRecords::kPopulationsFile));
  records.writeEvents(add(RunRecords::kEventsFile));
  commitResultFiles(files, names, substratesWritten);
  spectra.flush();
  // Spectra files that failed while being written are named after the result files.
  for (const std::string& name : spectra.unwritable()) report.unwritableFiles.push_back(name);
}

void MiraProcessorTextOut::commitResultFiles(const std::vector<std::unique_ptr<AtomicFile>>& files,
                                             const std::vector<std::string>& names,
                                             bool substratesWritten) {
  std::vector<AtomicFile*> together;
  for (const std::unique_ptr<AtomicFile>& file : files) together.push_back(file.get());
  AtomicFile::commitTogether(together);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i]->committed()) noteUnwritableResult(names[i]);
    // A failed growing dump.substr.txt is named right after dump.txt, matching the order in which
    // it would have been written.
    if (names[i] == "dump.txt" && !substratesWritten) {
      report.unwritableFiles.push_back("dump.substr.txt");
    }
  }
}

void MiraProcessorTextOut::writePopCodes() {
  popCodesDue = true;
  // Remembering the list's length now lets popCodes.txt be named before any unwritable file noted
  // later in the run.
  popCodesPlace = report.unwritableFiles.size();
}

void MiraProcessorTextOut::noteUnwritableResult(const std::string& name) {
  if (name != "popCodes.txt") return noteUnwritable(name);
  std::vector<std::string>& unwritable = report.unwritableFiles;
  // Insertion at the remembered index keeps popCodes.txt ahead of names added after writePopCodes.
  unwritable.insert(unwritable.begin() + static_cast<std::ptrdiff_t>(popCodesPlace), name);
}

bool MiraProcessorTextOut::finishSubstrateFile() {
  substrateFile->flushAll();
  const bool written = substrateFile->written();
  // Once the file is released, recordSubstrates goes back to Settings::DUMP_SUBSTR, and a later
  // writeResultFiles treats the substrates as not grown.
  substrateFile.reset();
  return written;
}
