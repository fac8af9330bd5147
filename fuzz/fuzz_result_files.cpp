// The result-file readers of the Python package (microcosm.load and load_sweep), run by an
// embedded interpreter on result folders made of the input: its parts, separated by NUL bytes,
// become popSize.txt, dump.substr.txt, events.txt, log.txt, popCodes.txt, spectra.pop0.txt,
// spectra.pop1.txt, populations.csv, events.csv, run.json, and a sweep's summary.csv and
// populations.csv. Every table is read (load() reads lazily), and every row's run of the sweep
// is asked for. The readers may refuse a folder with FileNotFoundError or ValueError (and
// Sweep.run with KeyError for a run the folder lacks); any other exception is a finding. The
// package's pure-Python modules are imported from the source tree (MICROCOSM_PYTHON_SOURCE)
// without the extension module, which load() does not need.
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzLimits.h"

namespace {

const char* const kFiles[] = {"popSize.txt",      "dump.substr.txt",  "events.txt",
                              "log.txt",          "popCodes.txt",     "spectra.pop0.txt",
                              "spectra.pop1.txt", "populations.csv",  "events.csv",
                              "run.json",         "../summary.csv",   "../populations.csv"};

// The package as a namespace over its source folder, so that its __init__ (which needs the
// extension module) does not run.
const char* const kSetUp = R"(
import sys, types
package = types.ModuleType("microcosm")
package.__path__ = [sys.argv[0]]
sys.modules["microcosm"] = package
import pathlib
import pandas
import microcosm._load
import microcosm._sweep

def read(folder):
    try:
        microcosm._load.load(folder).close()
    except (FileNotFoundError, ValueError):
        pass
    try:
        sweep = microcosm._sweep.load_sweep(pathlib.Path(folder).parent)
        sweep.populations
        columns = sweep.summary.columns
        rows = zip(sweep.summary["variant"], sweep.summary["seed"]) if (
            "variant" in columns and "seed" in columns) else []
        for variant, seed in rows:
            try:
                # The summary's seeds are nullable integers: <NA> for a script's own seed.
                sweep.run(variant, None if pandas.isna(seed) else seed)
            except (FileNotFoundError, ValueError, KeyError):
                pass
    except (FileNotFoundError, ValueError):
        pass
)";

PyObject* reader() {
  static PyObject* read = [] {
    // String hashing, and with it the order of sets, is the same in every process.
    setenv("PYTHONHASHSEED", "0", 1);
    Py_Initialize();
    const char* source = std::getenv("MICROCOSM_PYTHON_SOURCE");
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* globals = PyModule_GetDict(main);
    PyObject* sys = PyImport_ImportModule("sys");
    PyObject* argv = Py_BuildValue("[s]", source != nullptr ? source : MICROCOSM_PYTHON_SOURCE);
    PyObject_SetAttrString(sys, "argv", argv);
    if (PyRun_String(kSetUp, Py_file_input, globals, globals) == nullptr) {
      PyErr_Print();
      std::abort();
    }
    return PyDict_GetItemString(globals, "read");
  }();
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return -1;
  enterWorkFolder();
  // The run's folder inside a sweep's folder, which holds summary.csv and populations.csv.
  const std::filesystem::path sweep = std::filesystem::current_path() / "sweep";
  const std::filesystem::path folder = sweep / "run";
  std::filesystem::remove_all(sweep);
  std::filesystem::create_directories(folder);
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string::size_type start = 0;
  for (const char* file : kFiles) {
    if (start > input.size()) break;
    const std::string::size_type end = input.find('\0', start);
    std::ofstream(folder / file, std::ios::binary)
        << input.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? input.size() + 1 : end + 1;
  }
  PyObject* result = PyObject_CallFunction(reader(), "s", folder.c_str());
  if (result == nullptr) {
    PyErr_Print();
    std::abort();  // an exception other than the clear refusals
  }
  Py_DECREF(result);
  return 0;
}
