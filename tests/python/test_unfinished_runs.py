"""run.json in every state a run folder can be in, and the folders of runs that have not ended
(still going, killed, ended by a second Ctrl-C): load() gives every whole line so far."""

import csv
import json

import pytest

import microcosm
from conftest import ROOT
from microcosm._tables import read_manifest

RUN_JSON = ROOT / "tests" / "data" / "run_json"
SPECTRUM = "Polymorph:\t# N0\t(1, 1)\t# PS0\t(1, 1)"
STALE_POPULATIONS = ("population,kind,genes,origin,parents,created,extinct,final_size\n"
                     "1,cell,N1,declared,,0,,1\n2,cell,N2,declared,,0,,1\n")
STALE_EVENTS = ("iteration,kind,trigger,population,gene,from,to,share,new_population,applied,"
                "reason\n90,mutation,script,1,N1,1,2,0.5,,yes,\n")


def _expected_rows():
    with open(RUN_JSON / "expected.csv", newline="") as table:
        return list(csv.DictReader(table))


def _value(text):
    """A cell of expected.csv: empty is None (JSON null), digits a count, else text."""
    if text == "":
        return None
    return int(text) if text.isdigit() else text


def _facts(manifest):
    recorded = manifest["recorded"] or {}
    return {"status": manifest["outcome"]["status"],
            "ended": "no" if manifest["ended"] is None else "yes",
            "iterations": manifest["iterations"], "recorded_every": recorded.get("every"),
            "recorded_last": recorded.get("last"), "warnings": manifest["warnings"],
            "first_warning": manifest["first_warning"]}


def _unfinished_folder(path, fixture):
    """A run recorded every 10 iterations, its files cut inside their last line."""
    path.mkdir(parents=True)
    files = {
        "run.json": (RUN_JSON / f"{fixture}.json").read_text(),
        "popSize.txt": "1e+06\t\n2e+06\t\n3e+06\t\n4e+0",
        # Ahead of popSize.txt by a line: the spectra and substrates are flushed first.
        "dump.substr.txt": "NS\t9\tSS\t0\t\nNS\t8\tSS\t0\t\nNS\t7\tSS\t0\t\nNS\t6",
        "spectra.pop0.txt": f"P0\n{SPECTRUM}\n" + "".join(
            f"Iter {i}\t{SPECTRUM}\n" for i in (10, 20)) + "Iter 30\tPolym",
        # Written at the end: these are an earlier run's.
        "populations.csv": STALE_POPULATIONS, "events.csv": STALE_EVENTS,
        "events.txt": "Iter 90:\tHGT\n", "log.txt": "Random seed: 4\n"}
    for name, text in files.items():
        (path / name).write_text(text)
    return path


@pytest.mark.parametrize("row", _expected_rows(), ids=lambda row: row["fixture"])
def test_run_json_of_every_state_reads_as_expected(row):
    manifest = read_manifest(RUN_JSON / f"{row['fixture']}.json")
    expected = {key: _value(text) for key, text in row.items() if key != "fixture"}
    assert _facts(manifest) == expected


@pytest.mark.parametrize("fixture", ["running", "killed"])
def test_an_unfinished_run_loads_with_every_whole_line(tmp_path, fixture):
    run = microcosm.load(_unfinished_folder(tmp_path / fixture, fixture))
    assert run.status == "running"
    assert run.sizes["P1"].to_dict() == {0: 1e6, 10: 2e6, 20: 3e6}
    assert run.ns["NS1"].iloc[1:].tolist() == [9.0, 8.0] and run.ns.index.equals(run.sizes.index)
    assert sorted(set(run.spectra["iteration"])) == [0, 10, 20]
    assert run.populations["population"].tolist() == [1]
    assert run.populations["genes"].tolist() == ["N1+P1"]
    assert run.events.empty and run.event_texts.empty


def test_a_killed_run_does_not_stop_the_sweeps_trajectories(tmp_path):
    header = "variant,seed,FLOW,status,iterations,final_P1,seconds,error\n"
    rows = ["1,1,0.1,ok,2,3,0.1,", "2,1,0.2,failed,,,0.1,killed",
            "3,1,0.3,failed,,,0.1,killed before its declarations ended"]
    (tmp_path / "summary.csv").write_text(header + "".join(row + "\n" for row in rows))
    (tmp_path / "1-1").mkdir()
    (tmp_path / "1-1" / "popSize.txt").write_text("1\n2\n3\n")
    _unfinished_folder(tmp_path / "2-1", "killed")
    (tmp_path / "3-1").mkdir()
    (tmp_path / "3-1" / "run.json").write_text((RUN_JSON / "killed.json").read_text())
    trajectories = microcosm.load_sweep(tmp_path).trajectories()
    sizes = trajectories.groupby("variant")["size"].apply(list).to_dict()
    assert sizes == {1: [1.0, 2.0, 3.0], 2: [1e6, 2e6, 3e6]}
    killed = trajectories[trajectories["variant"] == 2]
    assert killed["iteration"].tolist() == [0, 10, 20]


def test_a_finished_run_is_read_as_its_run_json_says(tmp_path):
    folder = _unfinished_folder(tmp_path / "completed", "completed")
    manifest = json.loads((folder / "run.json").read_text())
    manifest["recorded"]["last"] = 20
    manifest["files"] = ["popSize.txt", "log.txt", "populations.csv", "events.csv"]
    (folder / "run.json").write_text(json.dumps(manifest))
    (folder / "popSize.txt").write_text("1e+06\t\n2e+06\t\n3e+06\t\n")
    run = microcosm.load(folder)
    assert run.status == "completed"
    assert run.populations["population"].tolist() == [1, 2]
    assert run.events["iteration"].tolist() == [90]
    assert run.event_texts.empty and not run.has_spectra
