"""load_sweep: a microcosm-sweep folder as a summary DataFrame, its runs and a heatmap."""

import os
import re
import subprocess

import pandas as pd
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
    assert list(summary["seed"]) == [1, 2] * 4
    assert summary["seed"].dtype == "Int64" and summary["iterations"].dtype == "Int64"
    assert summary["final_P1"].dtype == "float64" and summary["status"].dtype == "category"
    assert list(summary["FLOW"]) == [0.1, 0.1, 0.1, 0.1, 0.2, 0.2, 0.2, 0.2]
    assert list(summary["COMSUB"]) == [5, 5, 10, 10, 5, 5, 10, 10]
    assert (summary["status"] == "ok").all()


def test_each_run_is_read_on_demand_and_agrees_with_its_row(sweep_folder):
    sweep = microcosm.load_sweep(sweep_folder)
    for row in sweep.summary.itertuples():
        run = sweep.run(row.variant, row.seed)
        assert len(run.sizes) == row.iterations + 1
        assert run.sizes["P1"].iloc[-1] == pytest.approx(row.final_P1, rel=1e-5)
    with pytest.raises(KeyError, match="no run '9-1'"):
        sweep.run(9, 1)


def test_heatmap_of_two_varied_keys(sweep_folder, tmp_path):
    sweep = microcosm.load_sweep(sweep_folder)
    figure = sweep.heatmap("FLOW", "COMSUB", path=tmp_path / "heat.png", log=True)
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


def test_populations_and_trajectories_span_every_run(sweep_folder, tmp_path):
    sweep = microcosm.load_sweep(sweep_folder)
    populations = sweep.populations
    assert list(populations.columns[:4]) == ["variant", "seed", "FLOW", "COMSUB"]
    assert len(populations) == 8 and (populations["genes"] == "N1").all()
    trajectories = sweep.trajectories(where={"COMSUB": 10})
    assert set(trajectories["variant"]) == {2, 4}
    assert list(trajectories.columns[-4:]) == ["iteration", "population", "genes", "size"]
    assert len(trajectories) == 4 * 201
    figure = sweep.plot_trajectories(where={"COMSUB": 10}, path=tmp_path / "lines.png")
    panels = [a for a in figure.axes if a.get_visible()]
    # COMSUB is 10 in every panel: the titles name FLOW alone.
    assert [a.get_title(loc="left") for a in panels] == ["variant 2: FLOW=0.1",
                                                         "variant 4: FLOW=0.2"]
    assert all(len(a.get_lines()) == 2 for a in panels)  # a line per seed
    assert [t.get_text() for t in panels[-1].get_legend().get_texts()] == ["N1"]



@pytest.mark.parametrize("where, titles", [
    (None, ["COMSUB=5", "COMSUB=10"]),
    ({"COMSUB": 10}, ["all runs"]),
])
def test_a_hue_overlays_the_runs_of_each_value_in_one_panel(sweep_folder, where, titles):
    figure = microcosm.load_sweep(sweep_folder).plot_trajectories(where=where, hue="FLOW")
    panels = [a for a in figure.axes if a.get_visible()]
    assert [a.get_title(loc="left") for a in panels] == titles
    legend = panels[-1].get_legend()
    assert legend.get_title().get_text() == "FLOW"
    assert [t.get_text() for t in legend.get_texts()] == ["0.1", "0.2"]
    legend_colours = [h.get_color() for h in legend.legendHandles]
    for axes in panels:
        lines = axes.get_lines()
        assert len(lines) == 4  # two flows, two seeds, one population
        assert sorted(map(str, {line.get_color() for line in lines})) == \
            sorted(map(str, legend_colours))


def test_a_hue_must_be_a_varied_key(sweep_folder):
    with pytest.raises(ValueError, match="cannot overlay by 'VOLUME'.*FLOW, COMSUB"):
        microcosm.load_sweep(sweep_folder).plot_trajectories(hue="VOLUME")

def _summary(folder, rows):
    header = "variant,seed,FLOW,COMSUB,SIZE,status,iterations,final_P1,seconds,error\r\n"
    (folder / "summary.csv").write_text(header + "".join(r + "\r\n" for r in rows))
    return microcosm.load_sweep(folder)


def test_a_third_varied_key_needs_where_or_agg(tmp_path):
    rows = [f"{v},{s},{f},10,{size},ok,10,{v * 10 + s},0.1," for v, (f, size) in
            enumerate([(0.1, 1), (0.1, 2), (0.2, 1), (0.2, 2)], start=1) for s in (1, 2)]
    sweep = _summary(tmp_path, rows)
    with pytest.raises(ValueError, match="also varies SIZE: fix it with where"):
        sweep.heatmap("FLOW", "COMSUB")
    fixed = sweep.heatmap("FLOW", "COMSUB", where={"SIZE": 2}).axes[0].images[0].get_array()
    assert fixed.tolist() == [[21.5, 41.5]]  # mean of seeds 1 and 2 of variants 2 and 4
    largest = sweep.heatmap("FLOW", "COMSUB", agg="max").axes[0]
    assert largest.images[0].get_array().tolist() == [[22, 42]]
    assert largest.get_title() == "final_P1 (max over seeds, SIZE)"
    with pytest.raises(ValueError, match="agg must be one of"):
        sweep.heatmap("FLOW", "COMSUB", agg="sum")
    with pytest.raises(ValueError, match="'VOLUME' is not a varied key"):
        sweep.heatmap("FLOW", "COMSUB", where={"VOLUME": 1})


def test_extinct_and_failed_cells_are_marked(tmp_path):
    sweep = _summary(tmp_path, ["1,1,0.1,5,1,ok,10,0,0.1,", "2,1,0.2,5,1,failed,3,,0.1,boom",
                                "3,1,0.1,10,1,ok,10,5e10,0.1,", "4,1,0.2,10,1,ok,10,1e9,0.1,"])
    axes = sweep.heatmap("FLOW", "COMSUB", log=True).axes[0]
    assert [t.get_text() for t in axes.texts] == ["0\nextinct", "no run", "5e+10", "1e+09"]
    assert type(axes.images[0].norm).__name__ == "LogNorm"


def test_runs_with_warnings_count_and_unsettled_cells_are_marked(tmp_path):
    header = "variant,seed,FLOW,COMSUB,status,iterations,final_P1,settled\n"
    rows = ["1,1,0.1,5,warnings,10,3,yes", "2,1,0.2,5,ok,10,4,no", "2,2,0.2,5,ok,10,6,yes"]
    (tmp_path / "summary.csv").write_text(header + "".join(r + "\n" for r in rows))
    axes = microcosm.load_sweep(tmp_path).heatmap("FLOW", "COMSUB").axes[0]
    assert axes.images[0].get_array().tolist() == [[3, 5]]
    assert [t.get_text() for t in axes.texts] == ["3", "5\nnot settled"]


def test_run_finds_a_script_seed_run_by_the_seed_the_summary_shows(tmp_path):
    sweep = _summary(tmp_path, ["1,7,0.1,5,1,ok,2,3,0.1,"])
    (tmp_path / "1-script").mkdir()
    (tmp_path / "1-script" / "popSize.txt").write_text("1\n2\n3\n")
    assert sweep.run(1, 7).sizes["P1"].tolist() == [1.0, 2.0, 3.0]
    assert sweep.run(1).sizes.equals(sweep.run(1, 7).sizes)


def test_the_sweeps_populations_file_is_read_with_the_varied_keys(tmp_path):
    sweep = _summary(tmp_path, ["1,1,0.1,5,1,ok,10,3,0.1,", "2,1,0.2,5,1,ok,10,0,0.1,"])
    (tmp_path / "populations.csv").write_text(
        "variant,seed,population,kind,genes,origin,parents,created,extinct,final_size\n"
        "1,1,1,cell,N1+P1,declared,,0,,3\n2,1,1,cell,N1+P1,declared,,0,4,0\n"
        "2,1,2,cell,N1,gene loss,1,3,,5\n")
    populations = sweep.populations
    assert populations.groupby("genes")["final_size"].sum().to_dict() == {"N1": 5.0,
                                                                          "N1+P1": 3.0}
    assert populations["FLOW"].tolist() == [0.1, 0.2, 0.2]
    (tmp_path / "populations.csv").write_text("variant,seed,population\nx,1,1\n")
    with pytest.raises(ValueError, match="populations.csv line 2: variant 'x'"):
        microcosm.load_sweep(tmp_path).populations


TYPED_HEADER = ("variant,seed,case,FLOW,INFLOW,status,iterations,warnings,first_warning,"
                "final_P1,final_P2,final_NS1,extinct_P1,extinct_P2,alive_P1,alive_P2,"
                "invasion_rate_P2,P1@100,P2@100,settled,settle_iteration,last_change,community,"
                "cell_addition_fired,cell_addition_refused,seconds,error\r\n")
TYPED_ROWS = ("1,1,1,0.1,\"10, 5\",ok,200,0,,5e10,0,1.5,,120,true,false,-inf,4e10,2,yes,150,"
              "1e-4,N1,1,0,0.5,\r\n"
              "1,2,1,0.1,\"10, 5\",warnings,200,2,too \"few\" cells,5e10,1e6,1.5,,,true,true,0.25,"
              "4e10,2,no,,0.2,N1 + N1+I1,1,0,0.5,\r\n"
              "2,,2,0.2,\"5, 5\",failed,,,,,,,,,,,,,,,,,,,,0.1,boom\r\n")


@pytest.fixture
def typed_sweep(tmp_path):
    (tmp_path / "summary.csv").write_text(TYPED_HEADER + TYPED_ROWS)
    return microcosm.load_sweep(tmp_path)


@pytest.mark.parametrize("columns, dtype", [
    (["variant", "seed", "case", "iterations", "warnings", "extinct_P1", "extinct_P2",
      "settle_iteration", "cell_addition_fired", "cell_addition_refused"], "Int64"),
    (["settled", "alive_P1", "alive_P2"], "boolean"),
    (["FLOW", "final_P1", "final_NS1", "invasion_rate_P2", "P1@100", "P2@100", "seconds",
      "last_change"], "float64"),
    (["status"], "category"),
    (["INFLOW", "first_warning", "error", "community"], "string"),
])
def test_summary_columns_are_typed_by_their_names(typed_sweep, columns, dtype):
    summary = typed_sweep.summary
    assert {column: str(summary[column].dtype) for column in columns} == \
        {column: dtype for column in columns}


def test_summary_empty_fields_are_missing_values(typed_sweep):
    summary = typed_sweep.summary
    assert typed_sweep.keys == ["FLOW", "INFLOW"]
    # extinct_P1 holds no value at all and is still a column of integers.
    assert summary["extinct_P1"].isna().all()
    assert summary["extinct_P2"].tolist() == [120, pd.NA, pd.NA]
    assert (summary["extinct_P2"] == 120).tolist() == [True, pd.NA, pd.NA]
    assert summary["alive_P2"].tolist() == [False, True, pd.NA]
    assert summary["settled"].tolist() == [True, False, pd.NA]
    assert summary["first_warning"].tolist() == [pd.NA, 'too "few" cells', pd.NA]
    assert summary["community"].tolist() == ["N1", "N1 + N1+I1", pd.NA]
    assert summary["error"].tolist() == [pd.NA, pd.NA, "boom"]
    assert summary["seed"].tolist() == [1, 2, pd.NA]
    assert summary["invasion_rate_P2"].tolist()[:2] == [float("-inf"), 0.25]
    assert summary.loc[2, ["final_P1", "P1@100"]].isna().all()


def test_a_summary_column_of_all_empty_fields_keeps_its_type(tmp_path):
    (tmp_path / "summary.csv").write_text(
        "variant,seed,status,iterations,extinct_P1,alive_P1,settled,first_warning\n"
        "1,1,failed,,,,,\n")
    summary = microcosm.load_sweep(tmp_path).summary
    assert [str(summary[c].dtype) for c in ("extinct_P1", "alive_P1", "settled",
                                            "first_warning")] == \
        ["Int64", "boolean", "boolean", "string"]


def test_an_older_summary_writing_null_for_no_warning_reads_as_missing(tmp_path):
    (tmp_path / "summary.csv").write_text(
        "variant,seed,status,iterations,warnings,first_warning\n1,1,ok,10,0,null\n")
    assert microcosm.load_sweep(tmp_path).summary["first_warning"].isna().all()


@pytest.mark.parametrize("column, field, message", [
    ("extinct_P1", "12.5", "extinct_P1 '12.5' is not an integer"),
    ("alive_P1", "maybe", "alive_P1 'maybe' is not true or false"),
    ("settled", "1", "settled '1' is not yes or no"),
    ("P1@100", "lots", "P1@100 'lots' is not a number"),
    ("cell_addition_fired", "-", "cell_addition_fired '-' is not an integer"),
])
def test_a_summary_field_of_the_wrong_type_is_named_with_its_line(tmp_path, column, field,
                                                                   message):
    (tmp_path / "summary.csv").write_text(f"variant,seed,status,iterations,{column}\n"
                                          f"1,1,ok,10,\n1,2,ok,10,{field}\n")
    with pytest.raises(ValueError, match=f"summary.csv line 3: {re.escape(message)}"):
        microcosm.load_sweep(tmp_path)


def test_the_sweeps_populations_read_alive_and_revived(tmp_path):
    sweep = _summary(tmp_path, ["1,1,0.1,5,1,ok,10,3,0.1,"])
    (tmp_path / "populations.csv").write_text(
        "variant,seed,population,kind,genes,origin,parents,created,extinct,final_size,alive,"
        "revived\n"
        "1,1,1,cell,N1,declared,,0,14450,0,false,\n1,1,2,cell,N1+I1,declared,,0,,2e9,true,3000\n")
    populations = sweep.populations
    assert populations["alive"].dtype == "boolean" and populations["alive"].tolist() == \
        [False, True]
    assert [str(populations[c].dtype) for c in ("created", "extinct", "revived")] == \
        ["Int64"] * 3
    assert populations["revived"].tolist() == [pd.NA, 3000]


def test_communities_count_the_completed_runs_of_each_community_per_varied_value(tmp_path):
    header = "variant,seed,FLOW,status,iterations,community\n"
    rows = ["1,1,0.1,ok,10,N1", "1,2,0.1,warnings,10,N1 + N1+I1", "1,3,0.1,ok,10,N1",
            "1,4,0.1,failed,3,", "2,1,0.2,ok,10,", "2,2,0.2,ok,10,N1", "2,3,0.2,ok,10,"]
    (tmp_path / "summary.csv").write_text(header + "".join(r + "\n" for r in rows))
    sweep = microcosm.load_sweep(tmp_path)
    table = sweep.communities()
    assert list(table.columns) == ["FLOW", "community", "runs"]
    assert table.to_dict("split")["data"] == [[0.1, "N1", 2], [0.1, "N1 + N1+I1", 1],
                                              [0.2, "N1", 1], [0.2, pd.NA, 2]]
    assert sweep.communities(where={"FLOW": 0.2})["runs"].sum() == 3


def test_communities_of_a_summary_without_them_are_refused(tmp_path):
    sweep = _summary(tmp_path, ["1,1,0.1,5,1,ok,10,3,0.1,"])
    with pytest.raises(ValueError, match="no column 'community'"):
        sweep.communities()


def test_a_sweep_of_linked_cases_reads_and_draws_by_its_dotted_keys(tmp_path):
    program = os.environ.get("MICROCOSM_SWEEP")
    if not program:
        pytest.skip("MICROCOSM_SWEEP names no sweep runner (CTest sets it)")
    folder = tmp_path / "invasions"
    subprocess.run([program, str(EXAMPLES / "guide" / "invasion_from_rare.txt"),
                    "--case", "P2.SIZE=0,P3.SIZE=0", "--case", "P2.SIZE=1e6,P3.SIZE=0",
                    "--vary", "FLOW=0.1", "--vary", "FLOW=0.11", "--no-spectra", "-j", "2",
                    "-o", str(folder)], check=True, capture_output=True, timeout=600)
    sweep = microcosm.load_sweep(folder)
    summary = sweep.summary
    assert list(summary["case"]) == [1, 1, 2, 2] and list(summary["FLOW"]) == [0.1, 0.11] * 2
    assert list(summary["P2.SIZE"]) == [0, 0, 1e6, 1e6]
    assert summary["alive_P2"].dtype == "boolean" and summary["alive_P2"].all()
    assert (summary["invasion_rate_P3"] < 0).all()
    trajectories = sweep.trajectories()
    assert set(trajectories["P2.SIZE"]) == {0, 1e6}
    figure = sweep.plot_trajectories(hue="P2.SIZE")
    panels = [a for a in figure.axes if a.get_visible()]
    assert [a.get_title(loc="left") for a in panels] == ["FLOW=0.1", "FLOW=0.11"]
    assert [t.get_text() for t in panels[-1].get_legend().get_texts()] == ["0.0", "1000000.0"]
