"""microcosm.resume: a runner's stopped run goes on from its checkpoint."""

import os
import subprocess

import pytest

import microcosm
from conftest import EXAMPLES, result_files


def stopped_run(folder, script, stop):
    program = os.environ.get("MICROCOSM_RUNNER")
    if not program:
        pytest.skip("MICROCOSM_RUNNER names no runner (CTest sets it)")
    folder.mkdir(parents=True, exist_ok=True)
    done = subprocess.run([program, "-C", str(folder), "--stop-after", str(stop), str(script)],
                          capture_output=True, timeout=600)
    assert done.returncode == 5, done.stderr
    return folder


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


def test_a_corrupt_checkpoint_is_refused_and_changes_nothing(tmp_path):
    folder = stopped_run(tmp_path / "stopped", EXAMPLES / "stochastic_evolution.txt", 40)
    checkpoint = folder / "checkpoint.mcp"
    checkpoint.write_bytes(checkpoint.read_bytes()[:-3])
    before = {path.name: path.read_bytes() for path in folder.iterdir()}
    with pytest.raises(microcosm.CheckpointError, match="cut short"):
        microcosm.resume(folder)
    assert {path.name: path.read_bytes() for path in folder.iterdir()} == before
