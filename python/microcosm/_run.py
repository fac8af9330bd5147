"""microcosm.run: a script through libmicrocosm, in a working directory of its own."""

import os
import shutil
import re
import signal
import tempfile
import threading
import warnings
from pathlib import Path

import numpy as np

from . import _core
from ._load import RunFiles, load
from ._result import Run
from ._tables import (fallback_populations, gene_label, labelled, series_frame,
                      spectra_frame)

RunInProgressError = _core.RunInProgressError
CheckpointError = _core.CheckpointError

_MAX_SEED = 2**32 - 1
_MAX_THREADS = 1024


_SCRIPT_LINE = re.compile(r"[Ss]cript line (\d+)")


class RunError(RuntimeError):
    """A run that failed; ``run`` holds what it recorded before it stopped (or None) and
    ``warnings`` the run's problem lines."""

    def __init__(self, message, run=None, warnings=()):
        super().__init__(message)
        self.run = run
        self.warnings = list(warnings)


class RunInterrupted(KeyboardInterrupt):
    """Ctrl-C (SIGINT) stopped a run after its iteration in progress; ``run`` holds what it
    recorded up to there."""

    def __init__(self, run):
        last = int(run.sizes.index[-1]) if run is not None and len(run.sizes) else 0
        super().__init__(f"the run was interrupted at iteration {last}")
        self.run = run


class MicrocosmWarning(UserWarning):
    """A problem line of a run (a warning or an error it went on after). ``text`` is the line
    as log.txt holds it, ``line`` the script line it names (None when it names none)."""

    def __init__(self, text):
        super().__init__(text)
        self.text = text
        match = _SCRIPT_LINE.search(text)
        self.line = int(match.group(1)) if match else None


def resume(folder, *, threads=None, strict=None):
    """Goes on with an interrupted run of the runner from its checkpoint and returns the run.

    folder: a result folder with checkpoint.mcp, left by `microcosm --checkpoint-every N`
        (interrupted), `--stop-after` or `--stop-after-time`. The run goes on in that folder as
        `microcosm --resume folder` would: its result files end as those of a run that never
        stopped, its run.json is rewritten when it ends, and the Run is what load(folder) reads.
    threads: threads of the growth step (the results do not depend on it).
    strict: stop at the first problem line from here on (True) or not (False); None keeps what
        the run was started with.

    Ctrl-C (SIGINT) stops the run after the iteration in progress, as in run(): the checkpoint
    stays (rewritten there when the run writes checkpoints) and RunInterrupted holds the partial
    Run. Raises CheckpointError (a ValueError) with nothing in the folder changed when the
    checkpoint is missing, cut short, corrupt, of another format version or of another script;
    RunError when the resumed run fails or strict mode stops it; RunInProgressError while
    another run is in progress.
    """
    _check_integer("threads", threads, 1, _MAX_THREADS)
    if strict is not None and not isinstance(strict, bool):
        raise TypeError("strict must be True, False or None")
    folder = Path(folder).resolve()
    if not folder.is_dir():
        raise CheckpointError(f"{str(folder)!r} is not a folder")
    record = _core.resume(str(folder), threads, strict, _can_stop_on_interrupt())
    result = load(folder)
    _warn_unwritable(record, folder)
    if record["status"] == "stopped_on_warning":
        raise RunError(f"strict: {record['reason']}", result, record["problems"])
    if record["interrupt_requested"]:
        raise RunInterrupted(result)
    if record["error"] is not None:
        raise RunError(f"the resumed run failed: {record['error']} (see {folder / 'log.txt'})",
                       result, record["problems"])
    return result


def run(script=None, *, lines=None, workdir=None, seed=None, threads=None,
        inherit_settings=False, strict=False, keep=False):
    """Runs a script and returns its Run.

    script: path of a script file (read as the runner reads it), or
    lines: the script as a list of lines.
    workdir: the folder that receives the result files (created if missing); default: a new
        temporary folder, named in Run.workdir, removed when the Run is closed (``with
        microcosm.run(...) as r:`` or r.close()) or collected, unless keep=True.
    seed: RANDOM_SEED of this run (0 to 2**32-1); default: the script's, else the clock's.
    threads: threads of the growth step.
    inherit_settings: start from the process-wide parameters the previous run left instead of
        the defaults.
    strict: stop at the first problem line (a declaration's before the first iteration, a
        command's right after the command) and raise RunError; else each problem line is
        issued as a MicrocosmWarning.

    Ctrl-C (SIGINT, Jupyter's "interrupt kernel") stops the run after the iteration in progress
    and raises RunInterrupted (a KeyboardInterrupt) holding the partial Run; this works when
    run() is called from the main thread with Python's own SIGINT handler in place.
    Raises RunError when the run fails, RunInProgressError while another run of this process
    is in progress, TypeError and ValueError for bad arguments.
    """
    script_file, script_lines = _script_of(script, lines)
    _check_integer("seed", seed, 0, _MAX_SEED)
    _check_integer("threads", threads, 1, _MAX_THREADS)
    for name, value in (("inherit_settings", inherit_settings), ("strict", strict),
                        ("keep", keep)):
        if not isinstance(value, bool):
            raise TypeError(f"{name} must be True or False")
    folder = _workdir_of(workdir)
    temporary = workdir is None and not keep
    record = _core.run(script_file, script_lines, str(folder), seed, threads, inherit_settings,
                       strict, _can_stop_on_interrupt())
    problems = record.get("problems", [])
    result = _run_of(record, folder, temporary) if "sizes" in record else None
    if result is None and temporary:
        shutil.rmtree(folder, ignore_errors=True)
    _warn_unwritable(record, folder)
    if strict and problems:
        raise RunError(f"strict: the run stopped at its first problem line: {problems[0]}",
                       result, problems)
    for problem in problems:
        warnings.warn(MicrocosmWarning(problem), stacklevel=2)
    if record["interrupt_requested"]:
        raise RunInterrupted(result)
    if record["error"] is not None:
        raise RunError(f"the run failed: {record['error']} (see {folder / 'log.txt'})", result,
                       problems)
    if result is None or len(result.sizes.index) == 0:
        raise RunError("the script has no complete declaration section (DECLARE ... END "
                       f"DECLARE); nothing was run (see {folder})", result, problems)
    return result


def _warn_unwritable(record, folder):
    if record.get("unwritable_files"):
        warnings.warn(f"the run could not write {', '.join(record['unwritable_files'])} in "
                      f"{folder}; the tables are complete", RuntimeWarning, stacklevel=3)


def _can_stop_on_interrupt():
    """SIGINT is the run's to handle only where Python would raise KeyboardInterrupt for it."""
    return (threading.current_thread() is threading.main_thread() and
            signal.getsignal(signal.SIGINT) is signal.default_int_handler)


def _script_of(script, lines):
    if (script is None) == (lines is None):
        raise TypeError("give either a script file or lines=[...], not both or neither")
    if script is not None:
        if not isinstance(script, (str, os.PathLike)):
            raise TypeError(f"script must be a path, not {type(script).__name__}")
        path = Path(script).resolve()
        if not path.is_file():
            raise FileNotFoundError(f"no script file {str(path)!r}")
        return str(path), []
    if isinstance(lines, (str, bytes)) or not hasattr(lines, "__iter__"):
        raise TypeError("lines must be a list of strings (one per script line)")
    checked = []
    for number, line in enumerate(lines):
        if not isinstance(line, str):
            raise TypeError(f"lines[{number}] is a {type(line).__name__}, not a string")
        # Lines split off a file with CR LF line ends keep their CR, as the runner drops it.
        line = line[:-1] if line.endswith("\r") else line
        if "\n" in line or "\r" in line or "\0" in line:
            raise ValueError(f"lines[{number}] holds a line break or NUL; give one line each")
        checked.append(line)
    return None, checked


def _check_integer(name, value, low, high):
    if value is None:
        return
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name} must lie between {low} and {high}, not {value}")


def _workdir_of(workdir):
    if workdir is None:
        return Path(tempfile.mkdtemp(prefix="microcosm-run-"))
    if not isinstance(workdir, (str, os.PathLike)):
        raise TypeError(f"workdir must be a path, not {type(workdir).__name__}")
    folder = Path(workdir).resolve()
    if folder.exists() and not folder.is_dir():
        raise ValueError(f"workdir {str(folder)!r} is not a folder")
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def _run_of(record, folder, temporary):
    files = RunFiles(folder)
    spectra = record["spectra"]
    log_file = folder / "log.txt"
    sizes = series_frame(record["sizes"], "P")
    loaders = files.loaders()
    loaders.update({
        "sizes": lambda: sizes,
        "ns": lambda: series_frame(record["ns"], "NS"),
        "ss": lambda: series_frame(record["ss"], "SS"),
        "spectra": lambda: _spectra_of(spectra),
        "code_text": lambda: record["codes"],
        "has_spectra": lambda: True,
    })
    if not (folder / "populations.csv").is_file():
        loaders["populations"] = lambda: _populations_of(spectra, sizes)
    return Run(folder, loaders,
               log=log_file.read_text(errors="replace") if log_file.is_file() else "",
               seed=record["seed"], warnings=record.get("problems", []),
               manifest=files.manifest, temporary=temporary, status=record["status"])


def _genes_of(spectra):
    return labelled(np.column_stack([spectra["gene_type"], spectra["gene_number"]]), gene_label)


def _spectra_of(spectra):
    return spectra_frame(spectra["time_point"], spectra["population"], _genes_of(spectra),
                         spectra["allele"], spectra["frequency"])


def _populations_of(spectra, sizes):
    """Each population's genes at the first time point that holds it."""
    genes, created = {}, {}
    labels = _genes_of(spectra)
    for time_point, population, gene in zip(spectra["time_point"], spectra["population"],
                                            labels):
        population = int(population)
        if population not in created:
            created[population] = int(time_point)
            genes[population] = []
        if created[population] == time_point and gene not in genes[population]:
            genes[population].append(gene)
    return fallback_populations(sizes, {k: "+".join(v) for k, v in genes.items()}, created)
