// microcosm._core: runs a script through libmicrocosm and hands the run's record to Python.
// The Python package builds its tables from this record.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <mutex>
#include <stdexcept>

#include "ResumedRun.h"
#include "ScriptRun.h"

namespace py = pybind11;

namespace {

// A second run asked for while one is in progress.
struct RunInProgress : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <typename T>
py::array_t<T> toArray(const std::vector<T>& values) {
  // With no base object given, pybind11 copies the values into a new one-dimensional array, so the
  // array does not depend on the vector after this returns.
  return py::array_t<T>(static_cast<py::ssize_t>(values.size()), values.data());
}

// All six vectors grow together in RecordingProcessor::recordSpectra, so the columns have equal
// lengths and row i of each describes the same allele.
py::dict spectraOf(const SpectraRecord& spectra) {
  py::dict columns;
  columns["time_point"] = toArray(spectra.timePoint);
  columns["population"] = toArray(spectra.population);
  columns["gene_type"] = toArray(spectra.geneType);
  columns["gene_number"] = toArray(spectra.geneNumber);
  columns["allele"] = toArray(spectra.allele);
  columns["frequency"] = toArray(spectra.frequency);
  return columns;
}

py::dict recordOf(const ScriptRun& run) {
  py::dict record;
  // An empty error string means the run raised nothing and becomes None.
  record["error"] = run.error().empty() ? py::none() : py::cast(run.error());
  record["status"] = run.status();
  record["interrupt_requested"] = run.interruptRequested();
  const RecordingProcessor* processor = run.processor();
  // Without a processor, the record holds only error, status and interrupt_requested, and every
  // other key is absent.
  if (processor == nullptr) return record;
  const MiraHistory& history = processor->getHistory();
  record["sizes"] = history.popSizesLog;
  record["ns"] = history.nsConcentrationsLog;
  record["ss"] = history.ssConcentrationsLog;
  record["events"] = history.events;
  record["spectra"] = spectraOf(processor->spectra());
  record["codes"] = processor->populationCodes();
  // usedSeed is an optional, so a run that never finished its declarations gives None here.
  record["seed"] = processor->usedSeed();
  record["unwritable_files"] = processor->getReport().unwritableFiles;
  record["problems"] = processor->getReport().problems;
  record["iteration"] = processor->getIteration();
  return record;
}

py::dict run(std::optional<std::string> scriptFile, std::vector<std::string> lines,
             std::string workdir, std::optional<unsigned int> seed, std::optional<int> threads,
             bool inheritSettings, bool strict, bool stopOnInterrupt) {
  // try_to_lock makes a second call fail at once with RunInProgressError instead of waiting. The
  // lock lives until the function returns, so it also covers building the record from the
  // processor.
  std::unique_lock<std::mutex> lock(ScriptRun::processLock(), std::try_to_lock);
  if (!lock.owns_lock()) {
    throw RunInProgress(
        "another microcosm run is in progress in this process; the library's parameters are "
        "process-wide, so runs take turns");
  }
  ScriptRun scriptRun({std::move(scriptFile), std::move(lines), std::move(workdir), seed,
                       threads, inheritSettings, strict, stopOnInterrupt});
  {
    // Other Python threads may run during the script. The record is built only after the GIL is
    // taken back, because creating Python objects needs it.
    py::gil_scoped_release released;
    scriptRun.execute();
  }
  return recordOf(scriptRun);
}

py::dict resume(std::string folder, std::optional<int> threads, std::optional<bool> strict,
                bool stopOnInterrupt) {
  std::unique_lock<std::mutex> lock(ScriptRun::processLock(), std::try_to_lock);
  if (!lock.owns_lock()) {
    throw RunInProgress("another microcosm run is in progress in this process");
  }
  // The result is declared outside the GIL-free block so that it outlives it, and is filled by
  // assignment inside.
  ResumedRun resumed;
  {
    py::gil_scoped_release released;
    resumed = resumeRun({std::move(folder), threads, strict, stopOnInterrupt});
  }
  // The resume record has its own keys (reason, and no sizes, events or spectra), so it is not
  // shaped like the record from run.
  py::dict record;
  record["status"] = resumed.status;
  record["error"] = resumed.error.empty() ? py::none() : py::cast(resumed.error);
  record["reason"] = resumed.reason;
  record["problems"] = resumed.problems;
  record["unwritable_files"] = resumed.unwritableFiles;
  record["interrupt_requested"] = resumed.interruptRequested;
  return record;
}

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "Runs microcosm scripts through libmicrocosm.";
  // A concurrent call surfaces in Python as RunInProgressError, a subclass of RuntimeError.
  py::register_exception<RunInProgress>(module, "RunInProgressError", PyExc_RuntimeError);
  // None of the eight arguments has a default, so a caller must pass each of them.
  module.def("run", &run, py::arg("script_file"), py::arg("lines"), py::arg("workdir"),
             py::arg("seed"), py::arg("threads"), py::arg("inherit_settings"), py::arg("strict"), py::arg("stop_on_interrupt"),
             "Runs a script (a file, else the lines) in workdir; returns the run's record. "
             "stop_on_interrupt (main thread only): SIGINT stops the run after its iteration.");
  // A checkpoint refused by resumeRun, whether the checkpoint file or its script is missing,
  // surfaces as a subclass of ValueError.
  py::register_exception<CheckpointError>(module, "CheckpointError", PyExc_ValueError);
  module.def("resume", &resume, py::arg("folder"), py::arg("threads"), py::arg("strict"),
             py::arg("stop_on_interrupt"),
             "Goes on with the run of folder from its checkpoint (strict: None keeps the run's "
             "own) and rewrites its run.json; returns how the run ended.");
}
