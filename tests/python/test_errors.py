"""Failed runs raise RunError with what they recorded; bad arguments are refused clearly."""

import os
import shutil

import pytest

import microcosm
from conftest import EXAMPLES

SCRIPT = EXAMPLES / "single_population.txt"
VESSEL = ["DECLARE", "NONSPECIFIC = 1", "SPECIFIC = 1", "VOLUME = 1", "FLOW = 0.1",
          "SUBSTRATES_NS = 10", "SUBSTRATES_SS = 0", "COMSUB = 10"]


def _population(number, increaser):
    return [f"POPULATION = {number}", "SIZE = 1e8", f"INCREASER = {increaser}",
            "GENE_N = 1; allele_values: 1.0; allele_concentrations: 1", "END POP"]


def test_a_run_that_fails_raises_run_error_with_its_partial_record(tmp_path):
    plugin = os.environ.get("MICROCOSM_THROWING_PLUGIN")
    if not plugin:
        pytest.skip("MICROCOSM_THROWING_PLUGIN names no plug-in (CTest sets it)")
    (tmp_path / "plugin" / "trophic").mkdir(parents=True)
    shutil.copy(plugin, tmp_path / "plugin" / "trophic" / "libthrowing.so")
    lines = VESSEL + _population(1, "LIEBIG") + _population(2, "THROWING") + [
        "END DECLARE", "ITERATE = 5"]
    before = os.getcwd()
    with pytest.raises(microcosm.RunError, match="the growth model failed") as failure:
        microcosm.run(lines=lines, workdir=tmp_path)
    assert os.getcwd() == before
    partial = failure.value.run
    assert partial.status == "failed"
    assert list(partial.sizes.columns) == ["P1", "P2"]
    assert len(partial.sizes) == 1 and partial.sizes.notna().all().all()
    assert set(partial.spectra["iteration"]) == {0}
    assert "Error! The run stopped at script line" in partial.log
    assert (tmp_path / "spectra.pop1.txt").exists()
    # The process goes on as before: the next run computes normally.
    assert len(microcosm.run(SCRIPT, workdir=tmp_path / "next").sizes) == 201


@pytest.mark.parametrize("lines, reason", [
    (["no declarations here"], "no complete declaration section"),
    (VESSEL + _population(1, "LIEBIG"), "no complete declaration section"),
])
def test_a_script_without_a_model_raises_run_error(tmp_path, lines, reason):
    with pytest.raises(microcosm.RunError, match=reason):
        microcosm.run(lines=lines, workdir=tmp_path)


@pytest.mark.parametrize("arguments, error, message", [
    ({}, TypeError, "either a script file or lines"),
    ({"script": SCRIPT, "lines": ["DECLARE"]}, TypeError, "not both"),
    ({"script": 3}, TypeError, "script must be a path"),
    ({"lines": "DECLARE"}, TypeError, "list of strings"),
    ({"lines": ["DECLARE", 5]}, TypeError, r"lines\[1\] is a int"),
    ({"lines": ["DECLARE\nEND DECLARE"]}, ValueError, "line break"),
    ({"lines": ["DECLARE", "SIZE = 1\r\r"]}, ValueError, r"lines\[1\] holds a line break"),
    ({"script": SCRIPT, "seed": -1}, ValueError, "seed must lie between 0 and 4294967295"),
    ({"script": SCRIPT, "seed": 2**32}, ValueError, "seed must lie between"),
    ({"script": SCRIPT, "seed": 1.5}, TypeError, "seed must be an integer"),
    ({"script": SCRIPT, "threads": 0}, ValueError, "threads must lie between 1"),
    ({"script": SCRIPT, "threads": True}, TypeError, "threads must be an integer"),
    ({"script": SCRIPT, "inherit_settings": 1}, TypeError, "inherit_settings"),
    ({"script": SCRIPT, "workdir": 7}, TypeError, "workdir must be a path"),
])
def test_bad_arguments_are_refused_before_anything_runs(arguments, error, message):
    with pytest.raises(error, match=message):
        microcosm.run(**arguments)


def test_a_result_file_that_cannot_be_written_is_named_in_a_warning(tmp_path):
    (tmp_path / "events.txt").mkdir()
    with pytest.warns(RuntimeWarning, match="could not write events.txt"):
        result = microcosm.run(SCRIPT, workdir=tmp_path)
    assert len(result.sizes) == 201


def test_lines_of_a_crlf_file_run_as_the_file_does(tmp_path):
    crlf = SCRIPT.read_text().replace("\n", "\r\n")
    from_lines = microcosm.run(lines=crlf.split("\n"), workdir=tmp_path / "lines")
    from_file = microcosm.run(SCRIPT, workdir=tmp_path / "file")
    assert from_lines.sizes.equals(from_file.sizes)


def test_missing_script_and_unusable_workdir(tmp_path):
    with pytest.raises(FileNotFoundError, match="no script file"):
        microcosm.run(tmp_path / "missing.txt")
    (tmp_path / "file").write_text("")
    with pytest.raises(ValueError, match="is not a folder"):
        microcosm.run(SCRIPT, workdir=tmp_path / "file")
    with pytest.raises(FileNotFoundError, match="not a microcosm result folder"):
        microcosm.load(tmp_path)


def test_the_default_workdir_is_a_new_folder_for_each_run():
    with microcosm.run(SCRIPT) as first, microcosm.run(SCRIPT) as second:
        assert first.workdir != second.workdir
        assert (first.workdir / "popSize.txt").is_file()
        assert first.workdir.name.startswith("microcosm-run-")
