"""microcosm.resume: a runner's stopped run goes on from its checkpoint."""

import json
import os
import shutil
import signal
import subprocess
import threading

import pandas as pd
import pytest

import microcosm
from conftest import EXAMPLES, result_files, script_file

VESSEL = ["DECLARE", "NONSPECIFIC = 1", "SPECIFIC = 1", "VOLUME = 1", "FLOW = 0.1",
          "SUBSTRATES_NS = 10", "SUBSTRATES_SS = 0", "COMSUB = 10"]
# The phage added after iteration 8 infects P1: P2 (the phages) and P3 (the infected cells)
# appear after a stop at iteration 6, and the run ends at 28, off the grid of --every 10. Lysis
# draws from the generator: seeded, a run that never stopped draws what a stopped one does.
LATE_POPULATIONS = VESSEL + ["RANDOM_SEED = 3"] + [
    "POPULATION = 1", "SIZE = 1e8", "INCREASER = LIEBIG",
    "GENE_N = 1; allele_values: 1.0; allele_concentrations: 1", "END POP", "END DECLARE",
    "ITERATE = 8", "ADD_PHAGE = type: 0; p_size: 1e9; virulence: 2", "ITERATE = 20"]
# What run.json must say alike whichever way the run went on.
MANIFEST_FIELDS = ("iterations", "recorded", "warnings", "first_warning", "files", "events")


def runner_run(folder, *arguments, status=0):
    program = os.environ.get("MICROCOSM_RUNNER")
    if not program:
        pytest.skip("MICROCOSM_RUNNER names no runner (CTest sets it)")
    folder.mkdir(parents=True, exist_ok=True)
    done = subprocess.run([program, "-C", str(folder), *map(str, arguments)],
                          capture_output=True, timeout=600)
    assert done.returncode == status, done.stderr
    return folder


def stopped_run(folder, script, stop, *options):
    return runner_run(folder, "--stop-after", stop, *options, script, status=5)


def manifest_of(folder):
    manifest = json.loads((folder / "run.json").read_text())
    return {"status": manifest["outcome"]["status"],
            **{field: manifest[field] for field in MANIFEST_FIELDS}}


@pytest.mark.parametrize("stop", [60, 150])
def test_resumed_run_has_the_files_of_a_run_that_never_stopped(tmp_path, runner, stop):
    script = EXAMPLES / "phage_community.txt"
    full = result_files(runner(script, tmp_path / "full"))
    folder = stopped_run(tmp_path / "stopped", script, stop)
    run = microcosm.resume(folder, threads=2)
    resumed = result_files(folder)
    del full["log.txt"], resumed["log.txt"]
    assert resumed == full
    for records in ("populations.csv", "events.csv"):
        assert (folder / records).read_bytes() == (tmp_path / "full" / records).read_bytes()
    assert not (folder / "checkpoint.mcp").exists()
    assert len(run.sizes.index) == len(microcosm.load(tmp_path / "full").sizes.index)


def test_a_resumed_run_has_the_tables_and_run_json_of_an_unbroken_run(tmp_path):
    script = script_file(tmp_path, LATE_POPULATIONS)
    unbroken = microcosm.load(runner_run(tmp_path / "unbroken", "--every", 10, script))
    stopped = stopped_run(tmp_path / "stopped", script, 6, "--every", 10)
    by_runner = shutil.copytree(stopped, tmp_path / "by_runner")
    runner_run(by_runner, "--resume", by_runner)
    resumed = microcosm.resume(stopped)
    assert list(resumed.sizes.index) == [0, 10, 20, 28]
    assert set(resumed.spectra["population"]) == {"P1", "P2", "P3"}
    for table in ("sizes", "ns", "ss", "spectra", "populations", "events", "event_texts",
                  "code_text"):
        expected, got = getattr(unbroken, table), getattr(resumed, table)
        if isinstance(expected, pd.DataFrame):
            pd.testing.assert_frame_equal(got, expected, obj=table)
        else:
            assert got == expected, table
    assert manifest_of(stopped) == manifest_of(by_runner) == manifest_of(unbroken.workdir)
    assert resumed.status == "completed"


BAD_COMMAND = VESSEL + [
    "POPULATION = 1", "SIZE = 1e8", "INCREASER = LIEBIG",
    "GENE_N = 1; allele_values: 1.0; allele_concentrations: 1", "END POP", "END DECLARE",
    "ITERATE = 5", "ITERATE = many", "ITERATE = 5"]


@pytest.mark.parametrize("started_strict, strict, stops", [
    (True, None, True), (True, False, False), (False, True, True), (False, None, False)])
def test_strict_is_the_runs_own_unless_resume_says_otherwise(tmp_path, started_strict, strict,
                                                            stops):
    script = script_file(tmp_path, BAD_COMMAND)
    folder = stopped_run(tmp_path / "run", script, 3, *(["--strict"] if started_strict else []))
    if stops:
        with pytest.raises(microcosm.RunError, match="strict") as failure:
            microcosm.resume(folder, strict=strict)
        run = failure.value.run
        assert any("many" in warning for warning in failure.value.warnings)
    else:
        run = microcosm.resume(folder, strict=strict)
    assert run.status == ("stopped_on_warning" if stops else "completed")
    assert run.sizes.index[-1] == (5 if stops else 10)
    assert run.manifest["options"]["strict"] == (started_strict if strict is None else strict)


@pytest.mark.parametrize("strict, error", [(1, TypeError), ("yes", TypeError)])
def test_strict_must_be_true_false_or_none(tmp_path, strict, error):
    with pytest.raises(error, match="strict must be True, False or None"):
        microcosm.resume(tmp_path, strict=strict)


def test_ctrl_c_stops_a_resumed_run_which_keeps_its_checkpoint(tmp_path, monkeypatch):
    """The plug-in's growth step waits for "release": the signal surely comes while the first
    resumed iteration is in progress."""
    plugin = os.environ.get("MICROCOSM_WAITING_PLUGIN")
    if not plugin:
        pytest.skip("MICROCOSM_WAITING_PLUGIN names no plug-in (CTest sets it)")
    folder = tmp_path / "run"
    (folder / "plugin" / "trophic").mkdir(parents=True)
    shutil.copy(plugin, folder / "plugin" / "trophic" / "libwaiting.so")
    release, waiting = folder / "release", folder / "waiting"
    release.touch()
    lines = [line.replace("LIEBIG", "WAITING") for line in LATE_POPULATIONS]
    script = script_file(tmp_path, lines)
    stopped_run(folder, script, 6, "--checkpoint-every", 100)
    release.unlink()
    waiting.unlink()
    monkeypatch.chdir(folder)
    main = threading.main_thread().ident

    done = threading.Event()

    def interrupt_then_release():
        while not waiting.exists():
            if done.wait(0.001):
                return
        signal.pthread_kill(main, signal.SIGINT)
        release.touch()

    helper = threading.Thread(target=interrupt_then_release)
    helper.start()
    try:
        # A plain KeyboardInterrupt would be a Ctrl-C the run ignored: caught, not fatal here.
        with pytest.raises(KeyboardInterrupt) as stop:
            microcosm.resume(folder)
    finally:
        done.set()
        release.touch()
        helper.join()
    assert isinstance(stop.value, microcosm.RunInterrupted)
    partial = stop.value.run
    assert partial.status == "interrupted" and partial.manifest["outcome"]["iteration"] == 7
    assert partial.sizes.index[-1] == 7
    assert "The run was interrupted at iteration 7" in (folder / "log.txt").read_text()
    assert (folder / "checkpoint.mcp").exists()
    completed = microcosm.resume(folder)
    assert completed.status == "completed" and completed.sizes.index[-1] == 28
    assert not (folder / "checkpoint.mcp").exists()


def test_a_corrupt_checkpoint_is_refused_and_changes_nothing(tmp_path):
    folder = stopped_run(tmp_path / "stopped", EXAMPLES / "stochastic_evolution.txt", 40)
    checkpoint = folder / "checkpoint.mcp"
    checkpoint.write_bytes(checkpoint.read_bytes()[:-3])
    before = {path.name: path.read_bytes() for path in folder.iterdir()}
    with pytest.raises(microcosm.CheckpointError, match="cut short"):
        microcosm.resume(folder)
    assert {path.name: path.read_bytes() for path in folder.iterdir()} == before
