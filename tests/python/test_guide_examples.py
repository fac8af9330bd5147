"""The worked examples of docs/guide.md run as written and end in the steady states it gives."""

import os
import shlex
import subprocess

import numpy as np
import pytest

import microcosm
from conftest import EXAMPLES

GUIDE = EXAMPLES / "guide"
GUIDE_TEXT = (EXAMPLES.parent / "docs" / "guide.md").read_text()


def _section(number):
    return GUIDE_TEXT.split(f"\n### {number} ")[1].split("\n### ")[0]


def _python_of(number):
    """The Python block of a section of the guide, as a reader copies it."""
    return _section(number).split("```python\n")[1].split("```")[0]


def _examples_in(folder):
    if not (folder / "examples").exists():
        (folder / "examples").symlink_to(EXAMPLES)


def _run_as_written(number, folder):
    """Runs a section's Python block in `folder`, where the examples are found as in the source
    root; returns what it printed."""
    code = _python_of(number)
    assert len(code.strip().splitlines()) <= 20, "a worked example takes at most 20 lines"
    _examples_in(folder)
    completed = subprocess.run(["/usr/bin/python3", "-c", code], cwd=folder, check=True,
                               capture_output=True, text=True, timeout=600)
    return completed.stdout


def _cell_growth(allele):
    """Growth per iteration of a cell whose capacity is filled (LIEBIG, one N gene)."""
    return 0.2 * (allele + 4) / (allele + 5)


def _washout_flow(allele):
    h = _cell_growth(allele)
    return h / (1 + h)


def _steady_level(allele, flow, k_death=1e-13):
    return ((1 + _cell_growth(allele)) * (1 - flow) - 1) / k_death


def _settled(sizes, end, window=200, tolerance=1e-3):
    """Every population is extinct or changed by less than `tolerance` over `window`."""
    now, before = sizes.iloc[end], sizes.iloc[end - window]
    return bool(((now == 0) | (abs(now / before - 1) < tolerance)).all())


@pytest.fixture(scope="module")
def runs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("guide")
    return {p.stem: microcosm.run(p, workdir=folder / p.stem) for p in sorted(GUIDE.glob("*.txt"))}


def test_every_guide_example_runs_and_settles(runs):
    assert set(runs) == {"single_population", "competition_across_flows", "cross_feeding",
                         "phage_and_host", "stochastic_evolution", "invasion_from_rare",
                         "phage_constants"}
    for name, result in runs.items():
        if name not in ("phage_and_host", "phage_constants"):
            assert _settled(result.sizes, -1), name
        log = result.log
        if name == "phage_constants":  # a closed vessel, on purpose
            log = log.replace("Warning! The flow is 0: the vessel is neither fed nor washed out", "")
        assert "Warning" not in log and "Error" not in log, name


def test_a_single_population_settles_where_growth_flow_and_death_balance(runs):
    result = runs["single_population"]
    final = result.spectra[result.spectra.iteration == result.spectra.iteration.max()]
    assert final.set_index("allele").loc[2.0, "frequency"] > 0.99
    assert result.sizes["P1"].iloc[-1] == pytest.approx(_steady_level(2.0, 0.1), rel=2e-3)


def test_competition_washes_out_each_population_above_its_derived_flow(runs):
    sizes = runs["competition_across_flows"].sizes
    assert _washout_flow(0.5) == pytest.approx(0.140625)
    assert _washout_flow(2.0) == pytest.approx(0.146341, rel=1e-5)
    stage_ends = {0.05: 2000, 0.1: 4000, 0.143: 14000, 0.16: 16000}
    for flow, end in stage_ends.items():
        assert _settled(sizes, end), flow
        for name, allele in (("P1", 2.0), ("P2", 0.5)):
            alive = sizes[name].iloc[end] > 0
            assert alive == (flow < _washout_flow(allele)), (flow, name)
    assert sizes["P1"].iloc[14000] == pytest.approx(_steady_level(2.0, 0.143), rel=1e-3)


def test_cross_feeding_needs_the_producers_substrate(runs):
    result = runs["cross_feeding"]
    assert (result.sizes.iloc[-1] > 1e11).all()
    assert result.ss["SS1"].iloc[-1] > 0
    final = result.spectra[(result.spectra.iteration == 1000) & (result.spectra.gene == "S1")]
    assert final.set_index("allele").loc[1.5, "frequency"] > 0.99


def test_the_phage_community_fluctuates_around_steady_levels(runs):
    sizes = runs["phage_and_host"].sizes
    assert list(sizes.columns) == ["P1", "P2", "P3", "P4"]
    assert sizes["P2"].iloc[-500:].nunique() == 1  # immune: untouched by the phage
    earlier, later = sizes.iloc[-1000:-500].mean(), sizes.iloc[-500:].mean()
    assert np.allclose(earlier, later, rtol=0.5)
    assert (sizes.iloc[-500:][["P1", "P3", "P4"]] > 0).all().all()


def test_stochastic_evolution_repeats_with_its_seed(runs, tmp_path):
    result = runs["stochastic_evolution"]
    again = microcosm.run(GUIDE / "stochastic_evolution.txt", workdir=tmp_path)
    assert result.seed == again.seed == 2026
    assert result.sizes.equals(again.sizes) and result.events.equals(again.events)
    assert result.event_texts["text"].str.startswith("Mutation").any()


def _break_even(allele, flow=0.1):
    """Sugar level at which a rare LIEBIG population with one N gene neither grows nor shrinks."""
    h = flow / (1 - flow)
    return h / (0.2 - h / (allele + 4)) / _INTAKE_PER_CONCENTRATION


_INTAKE_PER_CONCENTRATION = 5.4e-12 * 0.001 * 6.02e23 / 5e7


def _rare_growth(allele, sugar, flow=0.1):
    x = _INTAKE_PER_CONCENTRATION * sugar
    return (1 + (x / 5) / (x / (allele + 4) + 1)) * (1 - flow)


def test_an_invader_from_rare_wins_where_the_sugar_lies_above_its_break_even(runs):
    result = runs["invasion_from_rare"]
    sizes, sugar = result.sizes, result.ns["NS1"].loc[3000]
    assert _break_even(8) < sugar < _break_even(0)
    assert "1000 cells added to population 2" in result.log
    assert sizes["P2"].loc[3001] == pytest.approx(1000 * _rare_growth(8, sugar), rel=1e-5)
    assert sizes["P3"].loc[3001] == pytest.approx(1000 * _rare_growth(0, sugar), rel=1e-5)
    assert sizes["P3"].iloc[-1] < 10
    # P2 pulls the sugar below P1's break-even: the resident washes out in turn.
    assert result.ns["NS1"].iloc[-1] < _break_even(2)
    assert sizes["P1"].iloc[-1] < 10 and sizes["P2"].iloc[-1] > 1e10


def test_the_phage_constants_of_the_script_set_the_infection(runs):
    sizes = runs["phage_constants"].sizes
    assert list(sizes.columns) == ["P1", "P2", "P3"]
    assert sizes["P3"].loc[1] == pytest.approx(3e-15 * 1e9 * 1e8 / 2, rel=1e-5)
    assert sizes["P1"].loc[1] == pytest.approx(1e8 - 150, rel=1e-9)
    assert sizes["P2"].loc[1] == pytest.approx(1e9 - 5e-16 * 1e9 * 1e8 / 2, rel=1e-9)


def test_the_invasion_example_measures_what_the_break_even_rule_predicts(tmp_path):
    printed = _run_as_written("7.6", tmp_path)
    assert ("P2: break-even 0.00896 vs sugar 0.00964: predicted +0.00716, measured +0.00725"
            in printed)
    assert ("P3: break-even 0.00992 vs sugar 0.00964: predicted -0.00249, measured -0.00242"
            in printed)
    assert (tmp_path / "invasion.png").stat().st_size > 0


def test_populations_know_whether_they_ended_alive_and_when_they_came_back(runs):
    populations = runs["invasion_from_rare"].populations.set_index("population")
    assert populations["alive"].tolist() == [False, True, False]
    assert populations["extinct"].tolist()[0] == 14450 and populations["extinct"].tolist()[2] == 4660
    assert populations["extinct"].isna().tolist() == [False, True, False]
    assert populations["revived"].isna().tolist() == [True, False, False]
    assert populations.loc[[2, 3], "revived"].tolist() == [3000, 3000]


def test_the_outcome_by_gene_set_example_runs_as_written(tmp_path):
    program = os.environ.get("MICROCOSM_SWEEP")
    if not program:
        pytest.skip("MICROCOSM_SWEEP names no sweep runner (CTest sets it)")
    _examples_in(tmp_path)
    command = _section("8.6").split("\n    build/tools/microcosm-sweep ")[1].split("\n\n")[0]
    subprocess.run([program] + shlex.split(command.replace("\\\n", " ")), cwd=tmp_path,
                   check=True, capture_output=True, timeout=900)
    printed = _run_as_written("8.6", tmp_path)
    sweep = microcosm.load_sweep(tmp_path / "evolution")
    communities = sweep.communities()
    assert communities.groupby("FLOW")["runs"].sum().tolist() == [8, 8]
    assert str(communities) in printed
    alive = sweep.populations[sweep.populations["alive"]]
    assert all(genes in printed for genes in alive["genes"].unique())
    for name in ("evolution.png", "lineages.png"):
        assert (tmp_path / name).stat().st_size > 0
