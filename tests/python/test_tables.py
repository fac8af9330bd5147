"""load() on hand-written result folders: populations and events tables, true iterations, only
the run's own files, lazy spectra, and readers that name the file and line they cannot read."""

import json
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import microcosm
from conftest import EXAMPLES

POPULATIONS_CSV = (
    "population,kind,genes,origin,parents,created,extinct,final_size\n"
    "1,cell,N1+P1,declared,,0,,5.5e+11\n"
    "2,cell,N1+S1,declared,,0,20,0\n"
    "3,cell,N1+P1+S1,transfer,2+1,10,,1e+06\n")
EVENTS_CSV = (
    "iteration,kind,trigger,population,gene,from,to,share,new_population,applied,reason\n"
    "10,transfer,random,2,P1,,,0.01,3,yes,\n"
    "20,mutation,script,1,N1,1,2,0.5,,no,\"no allele 1, so nothing changed\"\n")
SPECTRUM = "Polymorph:\t# N0\t(1, 1)\t# PS0\t(1, 1)"
TABLES = ("sizes", "ns", "ss", "populations", "events", "event_texts", "spectra", "code_text")


def _folder(path, files):
    path.mkdir(parents=True, exist_ok=True)
    for name, text in files.items():
        (path / name).write_text(text)
    return path


def _recorded_run(path, every=10, last=25, extra=None):
    """A run of `last` iterations recorded every `every`, with its run.json."""
    iterations = list(range(0, last + 1, every)) + ([last] if last % every else [])
    sizes = "".join(f"{1e6 + i:g}\t{2e6:g}\t{1e5 if i >= 10 else float('nan'):g}\t\n"
                    for i in iterations)
    substrates = "".join(f"NS\t{10 - i / 10:g}\tSS\t0\t\n" for i in iterations[1:])
    spectra = "P0\n" + SPECTRUM + "\n" + "".join(f"Iter {i}\t{SPECTRUM}\n" for i in iterations[1:])
    manifest = {"format": 1, "recorded": {"every": every, "first": 0, "last": last},
                "files": ["popSize.txt", "dump.substr.txt", "spectra.pop0.txt",
                          "populations.csv", "events.csv", "events.txt", "log.txt"]}
    files = {"popSize.txt": sizes, "dump.substr.txt": substrates, "spectra.pop0.txt": spectra,
             "populations.csv": POPULATIONS_CSV, "events.csv": EVENTS_CSV,
             "events.txt": "Iter 10:\tHGT\n", "log.txt": "Random seed: 4\n",
             "run.json": json.dumps(manifest)}
    files.update(extra or {})
    return _folder(path, files), iterations


def test_populations_and_events_tables_have_their_columns_and_types(tmp_path):
    folder, _ = _recorded_run(tmp_path)
    run = microcosm.load(folder)
    populations = run.populations
    assert list(populations["genes"]) == ["N1+P1", "N1+S1", "N1+P1+S1"]
    assert populations["population"].dtype == "int64"
    assert str(populations["kind"].dtype) == "category"
    assert list(populations["extinct"]) == [pd.NA, 20, pd.NA]
    assert populations["final_size"].tolist() == [5.5e11, 0.0, 1e6]
    assert run.codes is populations
    events = run.events
    assert events["applied"].tolist() == [True, False]
    assert events["reason"].iloc[1] == "no allele 1, so nothing changed"
    assert events["new_population"].tolist() == [3, pd.NA]
    assert events[["from", "to"]].iloc[1].tolist() == [1.0, 2.0]
    assert run.event_texts["text"].tolist() == ["HGT"]
    assert run.seed == 4 and run.manifest["format"] == 1


def test_newer_runners_columns_are_read_typed_and_older_tables_go_without_them(tmp_path):
    populations = POPULATIONS_CSV.replace("final_size\n", "final_size,alive,revived\n")
    populations = populations.replace("5.5e+11\n", "5.5e+11,true,\n").replace(
        ",20,0\n", ",20,0,false,12\n").replace("1e+06\n", "1e+06,true,\n")
    events = EVENTS_CSV.replace("reason\n", "reason,growth_rate\n").replace(
        "3,yes,\n", "3,yes,,-inf\n").replace("changed\"\n", "changed\",\n")
    folder, _ = _recorded_run(tmp_path / "new", extra={"populations.csv": populations,
                                                       "events.csv": events})
    run = microcosm.load(folder)
    assert run.populations["alive"].tolist() == [True, False, True]
    assert run.populations["revived"].tolist() == [pd.NA, 12, pd.NA]
    assert [str(run.populations[c].dtype) for c in ("alive", "created", "revived")] == \
        ["boolean", "Int64", "Int64"]
    assert run.events["growth_rate"].iloc[0] == float("-inf")
    assert np.isnan(run.events["growth_rate"].iloc[1])
    old, _ = _recorded_run(tmp_path / "old")
    assert "alive" not in microcosm.load(old).populations.columns
    assert "growth_rate" not in microcosm.load(old).events.columns


def test_rows_carry_the_true_iterations_of_run_json(tmp_path):
    folder, iterations = _recorded_run(tmp_path, every=10, last=25)
    run = microcosm.load(folder)
    assert iterations == [0, 10, 20, 25]
    for frame in (run.sizes, run.ns, run.ss):
        assert list(frame.index) == iterations
    assert sorted(set(run.spectra["iteration"])) == iterations
    assert run.ns["NS1"].loc[25] == pytest.approx(7.5)


def test_without_run_json_the_spectra_tell_the_iterations(tmp_path, runner):
    folder = tmp_path / "every7"
    folder.mkdir()
    subprocess.run([microcosm_runner(), "-C", str(folder), "--every", "7",
                    str(EXAMPLES / "single_population.txt")], check=True, capture_output=True)
    run = microcosm.load(folder)
    assert list(run.sizes.index) == list(range(0, 200, 7)) + [200]
    assert set(run.spectra["iteration"]) == set(run.sizes.index)
    assert run.populations["genes"].tolist() == ["N1"]


def microcosm_runner():
    import os
    return os.environ["MICROCOSM_RUNNER"]


def test_only_the_files_of_the_run_are_read(tmp_path):
    stale = "P1\n" + SPECTRUM + "\n"
    # popSize.txt of one population; spectra.pop1.txt is left from an earlier run.
    folder = _folder(tmp_path / "counted", {"popSize.txt": "1\t\n2\t\n", "spectra.pop0.txt":
                                            "P0\n" + SPECTRUM + "\nIter 1\t" + SPECTRUM + "\n",
                                            "spectra.pop1.txt": stale})
    assert set(microcosm.load(folder).spectra["population"]) == {"P1"}
    listed, _ = _recorded_run(tmp_path / "listed", extra={"spectra.pop1.txt": stale})
    assert set(microcosm.load(listed).spectra["population"]) == {"P1"}


def test_spectra_that_repeat_and_change_keep_the_order_of_their_lines(tmp_path):
    changed = "Polymorph:\t# N0\t(1, 0.25)\t(2, 0.75)"
    lines = [SPECTRUM, SPECTRUM, changed, SPECTRUM]
    spectra = "P0\n" + lines[0] + "\n" + "".join(f"Iter {i}\t{line}\n"
                                                for i, line in enumerate(lines[1:], start=1))
    folder = _folder(tmp_path, {"popSize.txt": "1\n2\n3\n4\n", "spectra.pop0.txt": spectra})
    table = microcosm.load(folder).spectra
    assert table.values.tolist() == [
        [0, "P1", "N1", 1.0, 1.0], [0, "P1", "P1", 1.0, 1.0],
        [1, "P1", "N1", 1.0, 1.0], [1, "P1", "P1", 1.0, 1.0],
        [2, "P1", "N1", 1.0, 0.25], [2, "P1", "N1", 2.0, 0.75],
        [3, "P1", "N1", 1.0, 1.0], [3, "P1", "P1", 1.0, 1.0]]
    assert [str(t) for t in table.dtypes] == ["int64", "object", "object", "float64", "float64"]


@pytest.mark.parametrize("substrates, ns, ss", [
    # One layout on every line: read as a whole.
    ("NS\t1\t2\tSS\t3\t\nNS\t4\t5\tSS\t6\t\n", [[1, 2], [4, 5]], [[3], [6]]),
    # Lines of other widths, blank fields: read line by line, shorter rows padded.
    ("NS\t1\tSS\t3\t4\nNS\t4\t5\tSS\t \t6\n", [[1, None], [4, 5]], [[3, 4], [6, None]]),
])
def test_substrate_lines_of_any_layout_are_read(tmp_path, substrates, ns, ss):
    folder = _folder(tmp_path, {"popSize.txt": "1\n2\n3\n", "dump.substr.txt": substrates})
    run = microcosm.load(folder)
    for frame, expected in ((run.ns, ns), (run.ss, ss)):
        assert frame.dtypes.eq("float64").all()
        assert frame.iloc[0].isna().all()
        expected = [[float("nan") if v is None else v for v in row] for row in expected]
        assert np.array_equal(frame.iloc[1:].to_numpy(), np.array(expected), equal_nan=True)


@pytest.mark.parametrize("field, size", [("", None), ("-nan", None), ("NaN", None),
                                         ("1e-05", 1e-05), (".5", 0.5), ("-0", 0.0)])
def test_numbers_read_as_the_library_writes_them_and_otherwise(tmp_path, field, size):
    csv = POPULATIONS_CSV.replace(",5.5e+11\n", f",{field}\n")
    folder, _ = _recorded_run(tmp_path, extra={"populations.csv": csv})
    final = microcosm.load(folder).populations["final_size"]
    assert final.dtype == "float64"
    assert (pd.isna(final[0]) if size is None else final[0] == size)
    assert final.tolist()[1:] == [0.0, 1e6]


@pytest.mark.parametrize("name, text, read, expected", [
    ("spectra.pop0.txt", "P0\n" + SPECTRUM.replace("(1, 1)", "(3, 1)") + "\n",
     lambda run: set(run.spectra["allele"]), {3.0}),
    ("dump.substr.txt", "NS\t4\tSS\t0\t\n" * 3, lambda run: run.ns["NS1"].iloc[-1], 4.0),
    ("populations.csv", POPULATIONS_CSV.replace("N1+P1,declared", "N2,declared"),
     lambda run: run.populations["genes"].iloc[0], "N2"),
    ("events.csv", EVENTS_CSV.split("\n")[0] + "\n", lambda run: len(run.events), 0),
    ("events.txt", "Iter 20:\tHGT\n", lambda run: run.event_texts["iteration"].tolist(), [20]),
])
def test_closing_a_loaded_run_reads_no_table(tmp_path, name, text, read, expected):
    folder, _ = _recorded_run(tmp_path)
    with microcosm.load(folder) as run:
        assert len(run.sizes) == 4
    (folder / name).write_text(text)
    assert read(run) == expected


def test_spectra_are_read_on_first_use(tmp_path):
    folder, _ = _recorded_run(tmp_path)
    run = microcosm.load(folder)
    (folder / "spectra.pop0.txt").write_text("P0\n" + SPECTRUM.replace("(1, 1)", "(3, 1)") + "\n")
    assert set(run.spectra["allele"]) == {3.0}


@pytest.mark.parametrize("name, text, message", [
    ("popSize.txt", "1\t2\n3\tx\n", r"popSize.txt line 2: 'x' is not a number"),
    ("events.txt", "Iter 99999999999999999999:\tHGT\n", r"events.txt line 1: .* iteration"),
    ("events.txt", "no event\n", "events.txt line 1: not an event line"),
    ("dump.substr.txt", "NS\t1\tSS\t0\nNS\t1\n", "dump.substr.txt line 2: .*NS and SS"),
    ("spectra.pop0.txt", "P0\nPolymorph:\t# N0\t(1 1)\n", r"spectra.pop0.txt line 2: .*pair"),
    ("spectra.pop0.txt", "P0\nIter 1e3\tPolymorph:\n", "spectra.pop0.txt line 2"),
    ("populations.csv", POPULATIONS_CSV.replace("3,cell", "3,plant"),
     "populations.csv line 4: kind 'plant' is not one of cell, infected, phage"),
    ("populations.csv", POPULATIONS_CSV.replace(",10,", ",99999999999999999999,"),
     "populations.csv line 4: created '99999999999999999999' is not an integer"),
    ("populations.csv", "population,kind\n1,cell\n", "populations.csv line 1: the header"),
    ("events.csv", EVENTS_CSV.replace(",0.5,", ",half,"), "events.csv line 3: share 'half'"),
    ("events.csv", EVENTS_CSV.replace(",yes,", ",maybe,"), "events.csv line 2: applied"),
    ("events.csv", EVENTS_CSV + '1,"unclosed\n', "events.csv: "),
    ("run.json", "{\n  \"recorded\": {\"every\": 0, \"first\": 0, \"last\": 2}}",
     "run.json: \"recorded\" needs"),
    ("run.json", "{\n  \"files\": 3\n", "run.json line 3"),
])
def test_a_malformed_file_is_refused_naming_file_and_line(tmp_path, name, text, message):
    folder, _ = _recorded_run(tmp_path, extra={name: text})
    with pytest.raises(ValueError, match=message):
        run = microcosm.load(folder)
        for table in TABLES:
            getattr(run, table)


def test_the_command_line_says_what_is_wrong_in_one_line(tmp_path):
    past_int64 = "P0\nIter 99999999999999999999\tPolymorph:\n"
    folder, _ = _recorded_run(tmp_path, extra={"spectra.pop0.txt": past_int64})
    done = subprocess.run([sys.executable, "-m", "microcosm", "plot", str(folder), "-o",
                           str(tmp_path / "run.png")], capture_output=True, text=True)
    assert done.returncode == 1
    assert done.stderr.count("\n") == 1 and "spectra.pop0.txt line 2" in done.stderr


def _with_sizes_at(path, entries):
    folder, _ = _recorded_run(path, every=10, last=25)
    manifest = json.loads((folder / "run.json").read_text())
    manifest["sizes_at"] = entries
    (folder / "run.json").write_text(json.dumps(manifest))
    return microcosm.load(folder)


def test_sizes_at_takes_run_jsons_exact_sizes_else_the_recorded_ones(tmp_path):
    run = _with_sizes_at(tmp_path, [{"iteration": 5, "sizes": [1234567.891, 2000000.5]},
                                    {"iteration": 20, "sizes": [1000020.25, 2e6, 100000.125]}])
    sizes = run.sizes_at([20, 5, 10])
    assert list(sizes.index) == [20, 5, 10] and sizes.index.name == "iteration"
    assert list(sizes.columns) == ["P1", "P2", "P3"]
    assert sizes.loc[20].tolist() == [1000020.25, 2e6, 100000.125]  # not popSize.txt's 1.00002e+06
    assert sizes.loc[5, "P1"] == 1234567.891 and np.isnan(sizes.loc[5, "P3"])
    assert sizes.loc[10].tolist() == run.sizes.loc[10].tolist()
    assert run.sizes_at(25).index.tolist() == [25]


@pytest.mark.parametrize("iterations, error, message", [
    (15, ValueError, "no sizes at iteration 15 .* --sizes-at 15"),
    ([0, 26], ValueError, "iteration 26 is past the run's last recorded iteration 25"),
    (-1, ValueError, "0 or more, not -1"),
    ([1.5], TypeError, "must be integers, not float"),
    (True, TypeError, "must be integers, not bool"),
    ("10", TypeError, "an iteration number or a list"),
    (None, TypeError, "must be integers, not NoneType"),
])
def test_sizes_at_refuses_iterations_it_cannot_answer(tmp_path, iterations, error, message):
    run = _with_sizes_at(tmp_path, [])
    with pytest.raises(error, match=message):
        run.sizes_at(iterations)


def test_a_malformed_sizes_at_of_run_json_is_named(tmp_path):
    run = _with_sizes_at(tmp_path, [{"iteration": 5, "sizes": ["many"]}])
    with pytest.raises(ValueError, match="run.json: an entry of \"sizes_at\""):
        run.sizes_at(5)
