"""microcosm.run gives what the runner gives, and load reads it back."""

import math
import os
import subprocess

import numpy as np
import pandas as pd
import pytest

import microcosm
from conftest import EXAMPLES, example_scripts, result_files


def _tokens(line):
    return [token for token in line.split("\t") if token]


def _file_lines(folder, name):
    return [line for line in (folder / name).read_text().split("\n") if line]


@pytest.fixture(scope="module", params=example_scripts(), ids=lambda p: p.stem)
def pair(request, runner, tmp_path_factory):
    """The runner's folder and the package's Run of the same example."""
    folder = tmp_path_factory.mktemp(request.param.stem)
    return (runner(request.param, folder / "runner"),
            microcosm.run(request.param, workdir=folder / "package"))


def test_the_package_writes_the_runners_files_byte_for_byte(pair):
    runner_folder, result = pair
    assert result_files(result.workdir) == result_files(runner_folder)


def test_the_tables_hold_the_runners_values_at_full_precision(pair):
    runner_folder, result = pair
    sizes = [_tokens(line) for line in _file_lines(runner_folder, "popSize.txt")]
    assert len(result.sizes) == len(sizes)
    for row, tokens in zip(result.sizes.itertuples(index=False), sizes):
        assert [f"{value:g}" for value in row if not math.isnan(value)] == tokens
    substrates = _file_lines(runner_folder, "dump.substr.txt")
    assert len(result.ns) == len(substrates) + 1
    for (_, ns), (_, ss), line in zip(result.ns.iloc[1:].iterrows(),
                                      result.ss.iloc[1:].iterrows(), substrates):
        expected = ["NS", *(f"{v:g}" for v in ns), "SS", *(f"{v:g}" for v in ss)]
        assert _tokens(line) == expected
    assert not result.spectra.empty
    assert (result.workdir / "events.txt").read_text() == "".join(
        f"Iter {i}:\t{text}\n" for i, text in result.event_texts.itertuples(index=False))
    assert result.code_text == (runner_folder / "popCodes.txt").read_text()


def test_the_spectra_hold_every_allele_of_the_spectra_files(pair):
    _, result = pair
    loaded = microcosm.load(result.workdir).spectra
    text = loaded.groupby(["iteration", "population"]).size()
    own = result.spectra.groupby(["iteration", "population"]).size()
    pd.testing.assert_series_equal(own, text)


def test_load_of_the_runners_folder_equals_run(pair):
    runner_folder, result = pair
    loaded = microcosm.load(runner_folder)
    assert loaded.workdir == runner_folder.resolve()
    pd.testing.assert_frame_equal(loaded.sizes, result.sizes, rtol=5e-6)
    assert loaded.ns.iloc[0].isna().all()
    pd.testing.assert_frame_equal(loaded.ns.iloc[1:], result.ns.iloc[1:], rtol=5e-6)
    pd.testing.assert_frame_equal(loaded.ss.iloc[1:], result.ss.iloc[1:], rtol=5e-6)
    pd.testing.assert_frame_equal(loaded.events, result.events)
    key = ["iteration", "population", "gene", "allele"]
    pd.testing.assert_frame_equal(
        loaded.spectra.sort_values(key, kind="stable").reset_index(drop=True),
        result.spectra.sort_values(key, kind="stable").reset_index(drop=True), rtol=5e-6)
    assert (loaded.code_text, loaded.log, loaded.seed) == (result.code_text, result.log,
                                                           result.seed)


def test_tables_are_named_and_numbered_as_documented(pair):
    _, result = pair
    populations = result.sizes.shape[1]
    assert list(result.sizes.columns) == [f"P{k + 1}" for k in range(populations)]
    for frame in (result.sizes, result.ns, result.ss):
        assert frame.index.name == "iteration"
        assert list(frame.index) == list(range(len(result.sizes)))
    assert list(result.ns.columns) == [f"NS{k + 1}" for k in range(result.ns.shape[1])]
    assert list(result.spectra.columns) == ["iteration", "population", "gene", "allele",
                                            "frequency"]
    assert set(result.spectra["population"]) <= set(result.sizes.columns)
    assert result.spectra["gene"].str.fullmatch(r"[NSPIV]\d+").all()
    assert result.seed is not None and f"Random seed: {result.seed}\n" in result.log
    # A population that appears later is NaN before it exists.
    first_rows = result.sizes.notna().idxmax()
    for name, row in first_rows.items():
        assert result.sizes[name].iloc[row:].notna().all()


def test_a_late_population_is_nan_before_it_appears(tmp_path):
    lines = ["DECLARE", "NONSPECIFIC = 1", "SPECIFIC = 1", "VOLUME = 1", "FLOW = 0.1",
             "SUBSTRATES_NS = 10", "SUBSTRATES_SS = 0", "COMSUB = 10",
             "POPULATION = 1", "SIZE = 1e8", "INCREASER = LIEBIG",
             "GENE_N = 1; allele_values: 1.0; allele_concentrations: 1", "END POP",
             "END DECLARE", "ITERATE = 3", "ADD_PHAGE = type: 0; p_size: 1e9; virulence: 2",
             "ITERATE = 2"]
    result = microcosm.run(lines=lines, workdir=tmp_path)
    assert len(result.sizes) == 6  # the phage infects P1: its infected cells become P3
    assert result.sizes["P2"].iloc[:4].isna().all() and result.sizes["P2"].iloc[4:].notna().all()
    assert set(result.spectra.loc[result.spectra.population == "P2", "iteration"]) == {4, 5}
    assert list(result.spectra.loc[result.spectra.population == "P2", "gene"].unique()) == ["V1"]
    assert result.event_texts["text"].str.contains("Virus 0 of size").any()
    assert np.isfinite(result.sizes["P1"]).all()


def test_a_run_without_populations_has_its_time_points_and_no_columns(tmp_path):
    result = microcosm.run(lines=["DECLARE", "END DECLARE", "ITERATE = 2"], workdir=tmp_path)
    loaded = microcosm.load(tmp_path)
    for run in (result, loaded):
        assert list(run.sizes.index) == [0, 1, 2] and run.sizes.shape[1] == 0
        assert run.spectra.empty
    assert result.events.empty and result.seed is not None
    result.plot(tmp_path / "empty.png")


def test_the_runner_help_lists_the_strategy_names(runner):
    shown = subprocess.run([os.environ["MICROCOSM_RUNNER"], "--help"], capture_output=True,
                           text=True, check=True).stdout
    assert "INCREASER, default SYMBIOTIC): HILL_1_3, HILL_1_3_P, INH," in shown
    assert "LIEBIG, LIEBIG_P" in shown and "SYNTHESIZER, default SIMPLE): SIMPLE" in shown


def test_a_run_of_the_package_answers_sizes_at_any_iteration(tmp_path):
    with microcosm.run(EXAMPLES / "single_population.txt", seed=3) as result:
        sizes = result.sizes_at([0, 57, 200])
        assert sizes.to_numpy().tolist() == result.sizes.loc[[0, 57, 200]].to_numpy().tolist()
        with pytest.raises(ValueError, match="past the run's last recorded iteration 200"):
            result.sizes_at(201)


def test_the_runners_sizes_at_answers_iterations_off_the_recorded_grid(tmp_path):
    program = os.environ.get("MICROCOSM_RUNNER")
    if not program:
        pytest.skip("MICROCOSM_RUNNER names no runner (CTest sets it)")
    script = EXAMPLES / "single_population.txt"
    (tmp_path / "grid").mkdir()
    subprocess.run([program, "-C", str(tmp_path / "grid"), "--every", "50", "--sizes-at",
                    "7,120", str(script)], check=True, capture_output=True, timeout=600)
    grid = microcosm.load(tmp_path / "grid")
    with microcosm.run(script, workdir=tmp_path / "every") as every:
        exact = every.sizes_at([7, 120, 150])
    assert grid.sizes_at([7, 120, 150]).to_numpy() == pytest.approx(exact.to_numpy(), rel=1e-5)
    with pytest.raises(ValueError, match="--sizes-at 8"):
        grid.sizes_at(8)
