"""The Muller plot of a run: the populations' shares of all cells over time, nested by lineage."""

import matplotlib
import matplotlib.patches
import numpy as np
import pandas as pd
from matplotlib import colormaps
from matplotlib.figure import Figure

from ._plot import _FONT_SIZE, _ITERATIONS, _check_path, _colours

# Enough time points for a smooth picture of a long run, few enough to draw at once.
MAX_TIME_POINTS = 1000


def lineage(populations):
    """{population: its parent} for the populations drawn (cells and infected cells): the
    population whose cells it came from (the first of its parents; of a transfer, "donor+
    acceptor", the acceptor) when that one is drawn, else None (a root: declared, or of a parent
    not drawn). Phages are not cells."""
    drawn = _drawn(populations)
    parents = {}
    for row in populations[populations["population"].isin(drawn)].itertuples():
        listed = str(row.parents).split("+")
        source = listed[-1] if row.origin == "transfer" else listed[0]
        parent = int(source) if source.isdigit() else None
        parents[int(row.population)] = parent if parent in drawn and parent != row.population \
            else None
    return parents


def _drawn(populations):
    kinds = populations["kind"].astype(object)
    return set(populations.loc[kinds.ne("phage") | kinds.isna(), "population"].astype(int))


def muller_bands(run):
    """Where each drawn population's band lies at each time point, as shares of all cells:
    columns (population, "lower"), (population, "upper"), indexed by iteration. A population's
    band holds its cells and, in its middle, the bands of its descendants; roots are stacked in
    population order. Rows where no cell lives are NaN. Long runs are sampled at about
    MAX_TIME_POINTS time points (the iterations where populations appear or events were applied
    are kept)."""
    parents = lineage(run.populations)
    sizes = _sampled(run.sizes, run.populations, run.events)
    order = _depth_first(parents)
    columns = [f"P{k}" for k in order]
    cells = sizes.reindex(columns=columns).fillna(0.0).clip(lower=0.0).to_numpy()
    totals = cells.sum(axis=1, keepdims=True)
    with np.errstate(invalid="ignore", divide="ignore"):
        shares = np.where(totals > 0, cells / totals, np.nan)
    index = {k: i for i, k in enumerate(order)}
    children = {k: [c for c in order if parents[c] == k] for k in order}
    spans = _spans(shares, order, index, children)
    bands = {}
    bottom = np.zeros(len(sizes))
    for root in (k for k in order if parents[k] is None):
        _place(root, bottom, shares, spans, index, children, bands)
        bottom = bottom + spans[:, index[root]]
    table = pd.DataFrame({(k, edge): bands[k][j] for k in order for j, edge in
                          enumerate(("lower", "upper"))}, index=sizes.index)
    table.columns = pd.MultiIndex.from_tuples(table.columns, names=["population", "edge"])
    return table


def _sampled(sizes, populations, events):
    """Every step-th time point, the last, and those where a population appeared or an event
    changed the populations."""
    if len(sizes) <= MAX_TIME_POINTS:
        return sizes
    step = -(-len(sizes) // MAX_TIME_POINTS)
    kept = set(sizes.index[::step]) | {sizes.index[-1]}
    kept |= set(populations["created"].dropna().astype(int))
    kept |= set(events.loc[events["applied"].astype(bool), "iteration"].astype(int))
    return sizes.loc[sorted(kept & set(sizes.index))]


def _depth_first(parents):
    """The populations, each followed by its descendants."""
    order = []

    def visit(k):
        order.append(k)
        for child in sorted(c for c, p in parents.items() if p == k):
            visit(child)

    for root in sorted(k for k, p in parents.items() if p is None):
        visit(root)
    return order


def _spans(shares, order, index, children):
    """Each population's share with its descendants'."""
    spans = np.nan_to_num(shares)
    for k in reversed(order):
        for child in children[k]:
            spans[:, index[k]] += spans[:, index[child]]
    return np.where(np.isnan(shares[:, :1]), np.nan, spans) if len(order) else spans


def _place(k, bottom, shares, spans, index, children, bands):
    """The band of `k` from `bottom`: half its own cells below its children, half above."""
    bands[k] = (bottom, bottom + spans[:, index[k]])
    below = bottom + np.nan_to_num(shares[:, index[k]]) / 2
    for child in children[k]:
        _place(child, below, shares, spans, index, children, bands)
        below = below + spans[:, index[child]]


def gene_set_colours(populations):
    """A colour per gene set, the same for every population of that set."""
    sets = sorted(set(populations["genes"].astype(str)))
    return dict(zip(sets, _colours(len(sets))))


def plot_muller(run, path=None):
    """The Muller plot of `run`; saved to `path` when one is given."""
    _check_path(path)
    bands = muller_bands(run)
    populations = run.populations.set_index("population")
    colours = gene_set_colours(run.populations)
    with matplotlib.rc_context({"font.size": _FONT_SIZE}):
        figure = Figure(figsize=(11, 5), layout="constrained")
        axes = figure.subplots()
        for k in dict.fromkeys(bands.columns.get_level_values("population")):
            _draw_band(axes, k, bands[k], populations.loc[k], colours)
        entries = [matplotlib.patches.Patch(color=colour, label=genes or "(unknown genes)")
                   for genes, colour in colours.items() if _has_band(genes, populations, bands)]
        entries += _mark_events(axes, run.events)
        axes.set_xlim(bands.index[0] if len(bands) else 0, bands.index[-1] if len(bands) else 1)
        axes.set_ylim(0, 1)
        axes.set_xlabel(_ITERATIONS)
        axes.set_ylabel("share of all cells")
        axes.set_title(_title(run.populations), loc="left", fontsize="medium")
        if entries:
            axes.legend(handles=entries, loc="upper left", bbox_to_anchor=(1.005, 1.0),
                        frameon=False, fontsize="small", title="gene set / event")
        if path is not None:
            figure.savefig(path, dpi=120)
    return figure


def _has_band(genes, populations, bands):
    drawn = set(bands.columns.get_level_values("population"))
    return any(k in drawn for k in populations.index[populations["genes"].astype(str) == genes])


def _draw_band(axes, k, band, row, colours):
    infected = str(row["kind"]) == "infected"
    # Drawn where it holds cells: a band of no width would leave its edge as a line.
    axes.fill_between(band.index, band["lower"], band["upper"], label=f"P{k}", gid=f"P{k}",
                      where=(band["upper"] - band["lower"]).to_numpy() > 0, interpolate=True,
                      facecolor=colours[str(row["genes"])], edgecolor="white", linewidth=0.3,
                      hatch="///" if infected else None)


def _mark_events(axes, events):
    """A marker at the top of the plot per applied event, a colour per kind; their legend
    entries."""
    applied = events[events["applied"].astype(bool)] if len(events) else events
    if not len(applied):
        return []
    kinds = applied["kind"].astype(object).where(applied["kind"].notna(), "event")
    palette = colormaps["Dark2"]
    entries = []
    for j, (kind, group) in enumerate(applied.groupby(kinds, sort=True)):
        label = f"{kind.replace('_', ' ')} ({len(group)})"
        entries += axes.plot(group["iteration"].to_numpy(), np.ones(len(group)), marker="v",
                             linestyle="", markersize=5, color=palette(j % 8), clip_on=False,
                             transform=axes.get_xaxis_transform(), label=label, gid="events")
    return entries


def _title(populations):
    title = "Muller plot: each population's share of all cells, inside its parent's band"
    phages = populations.loc[populations["kind"].astype(object).eq("phage"), "population"]
    if len(phages):
        title += f"; phages ({', '.join(f'P{k}' for k in phages)}) are not cells: not drawn"
    if populations["kind"].astype(object).eq("infected").any():
        title += "; infected cells hatched"
    return title
