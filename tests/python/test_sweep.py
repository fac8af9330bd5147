"""load_sweep: a microcosm-sweep folder as a summary DataFrame, its runs and a heatmap."""

import os
import subprocess

import pytest

import microcosm
from conftest import EXAMPLES


@pytest.fixture(scope="module")
def sweep_folder(tmp_path_factory):
    program = os.environ.get("MICROCOSM_SWEEP")
    if not program:
        pytest.skip("MICROCOSM_SWEEP names no sweep runner (CTest sets it)")
    folder = tmp_path_factory.mktemp("sweep") / "flows"
    subprocess.run([program, str(EXAMPLES / "single_population.txt"), "--vary", "FLOW=0.1",
                    "--vary", "FLOW=0.2", "--vary", "COMSUB=5", "--vary", "COMSUB=10",
                    "--seeds", "1,2", "-j", "2", "-o", str(folder)],
                   check=True, capture_output=True, timeout=600)
    return folder


def test_summary_has_a_row_per_run_in_order(sweep_folder):
    summary = microcosm.load_sweep(sweep_folder).summary
    assert list(summary["variant"]) == [1, 1, 2, 2, 3, 3, 4, 4]
    assert list(summary["seed"]) == ["1", "2"] * 4
    assert list(summary["FLOW"]) == [0.1, 0.1, 0.1, 0.1, 0.2, 0.2, 0.2, 0.2]
    assert list(summary["COMSUB"]) == [5, 5, 10, 10, 5, 5, 10, 10]
    assert (summary["status"] == "ok").all()


def test_each_run_is_read_on_demand_and_agrees_with_its_row(sweep_folder):
    sweep = microcosm.load_sweep(sweep_folder)
    for row in sweep.summary.itertuples():
        run = sweep.run(row.variant, int(row.seed))
        assert len(run.sizes) == row.iterations + 1
        assert run.sizes["P1"].iloc[-1] == pytest.approx(row.final_P1, rel=1e-5)
    with pytest.raises(KeyError, match="no run '9-1'"):
        sweep.run(9, 1)


def test_heatmap_of_two_varied_keys(sweep_folder, tmp_path):
    sweep = microcosm.load_sweep(sweep_folder)
    figure = sweep.heatmap("FLOW", "COMSUB", path=tmp_path / "heat.png")
    assert (tmp_path / "heat.png").stat().st_size > 0
    image = figure.axes[0].images[0].get_array()
    assert image.shape == (2, 2)
    first = sweep.summary[(sweep.summary["FLOW"] == 0.1) & (sweep.summary["COMSUB"] == 5)]
    assert image[0, 0] == pytest.approx(first["final_P1"].mean())
    with pytest.raises(ValueError, match="no column 'SIZE'"):
        sweep.heatmap("FLOW", "SIZE")


def test_a_folder_without_summary_is_refused(tmp_path):
    with pytest.raises(FileNotFoundError, match="holds no summary.csv"):
        microcosm.load_sweep(tmp_path)
