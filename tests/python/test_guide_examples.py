"""The worked examples of docs/guide.md run as written and end in the steady states it gives."""

import numpy as np
import pytest

import microcosm
from conftest import EXAMPLES

GUIDE = EXAMPLES / "guide"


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
                         "phage_and_host", "stochastic_evolution"}
    for name, result in runs.items():
        if name != "phage_and_host":
            assert _settled(result.sizes, -1), name
        assert "Warning" not in result.log and "Error" not in result.log, name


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
