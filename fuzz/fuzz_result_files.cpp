// The result-file readers of the Python package, run by an embedded interpreter on a sweep
// folder made of the input: its parts, separated by NUL bytes, become popSize.txt,
// dump.substr.txt, events.txt, log.txt, popCodes.txt, spectra.pop0.txt and spectra.pop1.txt of
// the run folder "1-script" and then the sweep's summary.csv beside it. microcosm.load reads the
// run, microcosm.load_sweep the summary, and every row's run is asked for. The readers may refuse
// with FileNotFoundError or ValueError (and Sweep.run with KeyError for a run the folder lacks);
// any other exception is a finding. The package's pure-Python modules are imported from the
// source tree (MICROCOSM_PYTHON_SOURCE) without the extension module, which the readers do not
// need.
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzLimits.h"

namespace {

const char* const kFiles[] = {"1-script/popSize.txt",      "1-script/dump.substr.txt",
                              "1-script/events.txt",       "1-script/log.txt",
                              "1-script/popCodes.txt",     "1-script/spectra.pop0.txt",
                              "1-script/spectra.pop1.txt", "summary.csv"};

// The package as a namespace over its source folder, so that its __init__ (which needs the
// extension module) does not run.
const char* const kSetUp = R"(
import sys, types
package = types.ModuleType("microcosm")
package.__path__ = [sys.argv[0]]
sys.modules["microcosm"] = package
import microcosm._load
import microcosm._sweep

def read(folder):
    try:
        microcosm._load.load(folder + "/1-script")
    except (FileNotFoundError, ValueError):
        pass
    try:
        sweep = microcosm._sweep.load_sweep(folder)
        columns = sweep.summary.columns
        rows = zip(sweep.summary["variant"], sweep.summary["seed"]) if (
            "variant" in columns and "seed" in columns) else []
        for variant, seed in rows:
            try:
                sweep.run(variant, None if seed != seed else seed)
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
  const std::filesystem::path folder = std::filesystem::current_path() / "sweep";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "1-script");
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
