"""Runs say what went wrong, stop on Ctrl-C and leave no temporary folder behind."""

import gc
import signal
import subprocess
import sys
import textwrap
import time
import warnings

import pytest

import microcosm
from conftest import EXAMPLES

SCRIPT = EXAMPLES / "single_population.txt"


def _lines(replace=None, iterate=None):
    lines = SCRIPT.read_text().split("\n")
    if replace:
        lines = [line.replace(*replace) for line in lines]
    if iterate:
        lines = [f"ITERATE = {iterate}" if line.startswith("ITERATE") else line
                 for line in lines]
    return lines


TYPO = ("INCREASER = LIEBIG", "INCREASER = LEIBIG")
BAD_COMMAND = ["ITERATE = 5", "ITERATE = many", "ITERATE = 5"]


def test_every_problem_line_is_a_microcosm_warning_with_its_script_line(tmp_path):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = microcosm.run(lines=_lines(TYPO), workdir=tmp_path)
    issued = [w.message for w in caught if issubclass(w.category, microcosm.MicrocosmWarning)]
    assert issubclass(microcosm.MicrocosmWarning, UserWarning)
    assert [w.text for w in issued] == result.warnings and issued
    typo = [w for w in issued if "unknown increaser LEIBIG" in w.text]
    assert len(typo) == 1 and typo[0].line == 18
    assert caught[0].filename == __file__  # shown at the caller's line


def test_a_clean_run_issues_no_warning(tmp_path):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert microcosm.run(SCRIPT, workdir=tmp_path).warnings == []


@pytest.mark.parametrize("lines, rows", [
    (_lines(TYPO), 1),  # a declaration's warning: before the first iteration
    (_lines()[:-2] + BAD_COMMAND, 6),  # a command's: right after it
], ids=["declaration", "command"])
def test_strict_stops_at_the_first_warning_and_raises(tmp_path, lines, rows):
    with pytest.raises(microcosm.RunError, match="strict") as failure:
        microcosm.run(lines=lines, workdir=tmp_path, strict=True)
    assert failure.value.warnings and failure.value.warnings == failure.value.run.warnings
    assert len(failure.value.run.sizes) == rows
    assert failure.value.run.status == "stopped_on_warning"


_INTERRUPTED = """
import sys
import microcosm
lines = {lines!r}
try:
    microcosm.run(lines=lines, workdir=sys.argv[1])
except microcosm.RunInterrupted as stop:
    assert isinstance(stop, KeyboardInterrupt)
    print(int(stop.run.sizes.index[-1]), len(stop.run.spectra) > 0, stop.run.status)
    sys.exit(3)
print("completed")
"""


def test_ctrl_c_stops_the_run_after_its_iteration_and_keeps_what_it_recorded(tmp_path):
    program = _INTERRUPTED.format(lines=_lines(iterate=10_000_000))
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent(program), str(tmp_path)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    sizes = tmp_path / "popSize.txt"
    deadline = time.monotonic() + 120
    # The run is under way once it has recorded a few iterations.
    while not (sizes.is_file() and sizes.read_bytes().count(b"\n") > 20):
        assert child.poll() is None and time.monotonic() < deadline
        time.sleep(0.01)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=120)
    assert child.returncode == 3, err
    last, has_spectra, status = out.split()
    assert 20 <= int(last) < 10_000_000 and has_spectra == "True" and status == "interrupted"
    assert "The run was interrupted at iteration" in (tmp_path / "log.txt").read_text()


def test_a_run_and_its_loaded_folder_tell_how_it_ended(tmp_path, runner):
    completed = microcosm.run(SCRIPT, workdir=tmp_path / "run")
    assert completed.status == "completed"
    assert microcosm.load(runner(SCRIPT, tmp_path / "runner")).status == "completed"
    assert microcosm.load(tmp_path / "run").status is None  # no run.json: not known


def test_a_temporary_folder_goes_with_close_and_the_tables_stay():
    with microcosm.run(SCRIPT) as result:
        folder = result.workdir
        assert folder.is_dir() and result.temporary
    assert not folder.exists()
    assert len(result.sizes) == 201 and len(result.spectra) and len(result.populations) == 1


def test_a_temporary_folder_goes_when_the_run_is_collected():
    result = microcosm.run(SCRIPT)
    folder = result.workdir
    del result
    gc.collect()
    assert not folder.exists()


def test_kept_and_given_folders_stay(tmp_path):
    kept = microcosm.run(SCRIPT, keep=True)
    try:
        kept.close()
        assert kept.workdir.is_dir() and not kept.temporary
    finally:
        import shutil
        shutil.rmtree(kept.workdir)
    given = microcosm.run(SCRIPT, workdir=tmp_path / "given")
    given.close()
    assert (tmp_path / "given" / "popSize.txt").is_file()
