"""Run.plot_muller: shares of all cells nested by lineage, coloured by gene set, with events."""

import matplotlib.colors as mcolors
import numpy as np
import pytest

import microcosm
from microcosm._muller import MAX_TIME_POINTS, lineage, muller_bands
from conftest import EXAMPLES

EXAMPLE_RUNS = {"stochastic": "stochastic_evolution.txt",
                "invasion": "guide/invasion_from_rare.txt",
                "phage": "phage_community.txt"}


@pytest.fixture(scope="module", params=sorted(EXAMPLE_RUNS))
def run(request, tmp_path_factory):
    # The scripts name their seeds.
    with microcosm.run(EXAMPLES / EXAMPLE_RUNS[request.param],
                       workdir=tmp_path_factory.mktemp(request.param)) as result:
        yield result


def _bands_of(figure):
    axes = figure.axes[0]
    return {c.get_label(): c for c in axes.collections if str(c.get_label()).startswith("P")}


def _with_cells(run):
    cells = run.populations[run.populations["kind"].astype(str) != "phage"]
    return [f"P{k}" for k in cells["population"] if (run.sizes[f"P{k}"] > 0).any()]


def test_every_population_with_cells_has_a_band_and_phages_none(run):
    drawn = _bands_of(run.plot_muller())
    assert sorted(drawn) == sorted(_with_cells(run))


def test_the_bands_fill_the_cells_share_at_every_time_point_with_cells(run):
    bands = muller_bands(run)
    parents = lineage(run.populations)
    roots = [k for k, parent in parents.items() if parent is None]
    widths = sum(bands[k]["upper"] - bands[k]["lower"] for k in roots)
    sizes = run.sizes.loc[bands.index]
    living = run.sizes.columns[[k - 1 for k in parents]]
    with_cells = sizes[living].fillna(0).sum(axis=1) > 0
    assert with_cells.any()
    assert widths[with_cells].to_numpy() == pytest.approx(1.0)
    assert bands[roots[0]]["lower"][with_cells].eq(0).all()
    assert bands.xs("upper", axis=1, level="edge")[with_cells].max(axis=1).to_numpy() == \
        pytest.approx(1.0)


def test_children_lie_inside_their_parents_band_from_their_creation(run):
    bands = muller_bands(run)
    created = dict(zip(run.populations["population"], run.populations["created"]))
    for child, parent in lineage(run.populations).items():
        band = bands[child].dropna()
        before = band.index < created[child]
        assert ((band["upper"] - band["lower"])[before].abs() < 1e-12).all()
        if parent is not None:
            outer = bands[parent].loc[band.index]
            assert (band["lower"] >= outer["lower"] - 1e-12).all()
            assert (band["upper"] <= outer["upper"] + 1e-12).all()


def test_equal_gene_sets_have_equal_colours_and_events_are_marked(run):
    figure = run.plot_muller()
    genes = dict(zip(run.populations["population"], run.populations["genes"]))
    colour_of = {}
    for label, band in _bands_of(figure).items():
        colour = mcolors.to_hex(band.get_facecolor()[0])
        assert colour_of.setdefault(genes[int(label[1:])], colour) == colour
    assert len(set(colour_of.values())) == len(colour_of)
    markers = [line for line in figure.axes[0].get_lines() if line.get_gid() == "events"]
    applied = run.events[run.events["applied"]]
    assert sum(len(line.get_xdata()) for line in markers) == len(applied)


def test_the_lineages_of_the_examples_are_nested():
    with microcosm.run(EXAMPLES / EXAMPLE_RUNS["stochastic"]) as stochastic, \
            microcosm.run(EXAMPLES / EXAMPLE_RUNS["phage"]) as phage:
        parents = lineage(stochastic.populations)
        origins = stochastic.populations.set_index("population")
        assert {"gene loss", "transfer"} <= set(origins["origin"])
        for child, parent in parents.items():
            listed = origins.loc[child, "parents"].split("+")
            # Cells that took genes in a transfer (donor+acceptor) are the acceptor's.
            expected = listed[-1] if origins.loc[child, "origin"] == "transfer" else listed[0]
            assert parent == (int(expected) if expected else None)
        infected = phage.populations[phage.populations["kind"] == "infected"]["population"]
        assert all(lineage(phage.populations)[k] is not None for k in infected)


def test_a_long_run_is_drawn_at_a_bounded_number_of_time_points(tmp_path):
    with microcosm.run(EXAMPLES / EXAMPLE_RUNS["invasion"], workdir=tmp_path) as invasion:
        assert len(invasion.sizes) > 10 * MAX_TIME_POINTS
        bands = muller_bands(invasion)
        assert len(bands) <= MAX_TIME_POINTS + len(invasion.events) + 1
        # The invaders appear in the picture at the iteration they were added.
        assert 3000 in bands.index and bands.index[-1] == invasion.sizes.index[-1]
        figure = invasion.plot_muller(tmp_path / "muller.png")
        assert (tmp_path / "muller.png").read_bytes().startswith(b"\x89PNG")
        assert figure.axes[0].get_ylim() == (0, 1)


def test_a_muller_plot_refuses_a_file_it_cannot_write(tmp_path):
    with microcosm.run(EXAMPLES / "single_population.txt") as single:
        with pytest.raises(ValueError, match="cannot save a plot as"):
            single.plot_muller(tmp_path / "muller.bmp")
