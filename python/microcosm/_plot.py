"""Pictures of a run: sizes, concentrations and allele spectra."""

import math
from pathlib import Path

import matplotlib
import matplotlib.colors as mcolors
import numpy as np
from matplotlib import colormaps
from matplotlib.cm import ScalarMappable
from matplotlib.figure import Figure

FORMATS = (".png", ".svg", ".pdf")
_MAX_COLUMNS = 4
_FONT_SIZE = 9


def plot_run(run, path=None):
    """The figure of a run: sizes on a log scale with its events, concentrations, and one panel
    of stacked allele frequencies per population. Saved to `path` when one is given."""
    if path is not None and Path(path).suffix.lower() not in FORMATS:
        raise ValueError(f"cannot save a plot as {str(path)!r}: use one of {', '.join(FORMATS)}")
    populations = list(run.sizes.columns)
    colours = _colours(len(populations))
    rows = math.ceil(len(populations) / _MAX_COLUMNS) if populations else 0
    # Not registered with pyplot: scripts that draw many runs keep no figures alive.
    with matplotlib.rc_context({"font.size": _FONT_SIZE}):
        figure = Figure(figsize=(12, 5.6 + 1.7 * rows), layout="constrained")
        top, bottom = figure.subfigures(2, 1, height_ratios=[5.6, max(1.7 * rows, 0.01)])
        axes = top.subplot_mosaic([["sizes", "sizes"], ["ns", "ss"]], height_ratios=[3.2, 2.4])
        _plot_sizes(axes["sizes"], run, colours)
        _plot_substrates(axes["ns"], run.ns, "Nonspecific substrates (inflow)")
        _plot_substrates(axes["ss"], run.ss, "Specific substrates (produced)")
        if rows:
            _plot_spectra(bottom, run, populations, colours, rows)
        if path is not None:
            figure.savefig(path, dpi=120)
    return figure


def _colours(count):
    if count <= 10:
        return [colormaps["tab10"](k) for k in range(count)]
    if count <= 20:
        return [colormaps["tab20"](k) for k in range(count)]
    return [colormaps["turbo"](k / (count - 1)) for k in range(count)]


def _darker(colour):
    """Pale line colours are too light for text."""
    red, green, blue, alpha = mcolors.to_rgba(colour)
    return (0.7 * red, 0.7 * green, 0.7 * blue, alpha)


def _legend_outside(axes, entries):
    if not entries:
        return
    axes.legend(loc="upper left", bbox_to_anchor=(1.005, 1.0), frameon=False,
                ncol=1 if entries <= 12 else 2, fontsize="small", borderaxespad=0.0)


def _plot_sizes(axes, run, colours):
    for colour, name in zip(colours, run.sizes.columns):
        axes.plot(run.sizes.index, run.sizes[name], color=colour, label=name, linewidth=1.3)
    if _has_positive(run.sizes.to_numpy()):
        axes.set_yscale("log")
    event_iterations = sorted(set(run.events["iteration"])) if len(run.events) else []
    for k, iteration in enumerate(event_iterations):
        axes.axvline(iteration, color="0.45", linestyle=":", linewidth=0.8,
                     alpha=0.8 if len(event_iterations) < 50 else 0.35,
                     label=f"event ({len(run.events)})" if k == 0 else None, zorder=0)
    axes.set_ylabel("population size (cells, phages)")
    axes.set_xlabel("iteration")
    count = run.sizes.shape[1]
    axes.set_title(f"Population sizes: {count} population{'' if count == 1 else 's'}, "
                   f"{max(len(run.sizes) - 1, 0)} iterations", loc="left")
    axes.grid(True, which="major", alpha=0.3)
    _legend_outside(axes, run.sizes.shape[1] + bool(event_iterations))


def _plot_substrates(axes, frame, title):
    for colour, name in zip(_colours(frame.shape[1]), frame.columns):
        axes.plot(frame.index, frame[name], color=colour, label=name, linewidth=1.3)
    values = frame.to_numpy().ravel()
    finite = values[np.isfinite(values)]
    if finite.size and finite.min() > 0 and finite.max() / finite.min() > 1e3:
        axes.set_yscale("log")
    axes.set_ylabel("concentration")
    axes.set_xlabel("iteration")
    axes.set_title(title, loc="left")
    axes.grid(True, alpha=0.3)
    if frame.shape[1]:
        _legend_outside(axes, frame.shape[1])
    else:
        axes.text(0.5, 0.5, "none", transform=axes.transAxes, ha="center", va="center",
                  color="0.5")


def _allele_norm(alleles):
    finite = alleles[np.isfinite(alleles)]
    if finite.size == 0:
        return mcolors.Normalize(0, 1)
    low, high = finite.min(), finite.max()
    if low > 0 and high / low > 20:
        return mcolors.LogNorm(low, high)
    if low == high:
        return mcolors.Normalize(low - 0.5, high + 0.5)
    return mcolors.Normalize(low, high)


def _plot_spectra(figure, run, populations, colours, rows):
    columns = min(len(populations), _MAX_COLUMNS)
    grid = figure.subplots(rows, columns, sharex=True, squeeze=False)
    norm = _allele_norm(run.spectra["allele"].to_numpy())
    colour_map = colormaps["viridis"]
    last = max(len(run.sizes) - 1, 1)
    by_population = dict(tuple(run.spectra.groupby("population", sort=False)))
    for k, axes in enumerate(grid.flat):
        if k >= len(populations):
            axes.set_visible(False)
            continue
        name = populations[k]
        _plot_population_spectra(axes, by_population.get(name), norm, colour_map)
        axes.set_title(name, loc="left", color=_darker(colours[k]), fontweight="bold",
                       fontsize="medium")
        axes.set_xlim(0, last)
        if k // columns == rows - 1 or k + columns >= len(populations):
            axes.set_xlabel("iteration")
    mappable = ScalarMappable(norm=norm, cmap=colour_map)
    figure.colorbar(mappable, ax=grid.ravel().tolist(), label="allele value", shrink=0.9,
                    aspect=30)
    figure.suptitle("Allele frequencies: one band per gene, stacked by allele",
                    x=0.01, ha="left", fontsize="medium")


def _plot_population_spectra(axes, frame, norm, colour_map):
    """Gene j fills the band [j, j + 1] with its alleles' frequencies stacked, lowest value
    first; the first gene is the top band."""
    genes = list(dict.fromkeys(frame["gene"])) if frame is not None else []
    for j, gene in enumerate(reversed(genes)):
        table = frame[frame["gene"] == gene].pivot_table(
            index="iteration", columns="allele", values="frequency", aggfunc="sum")
        table = table.reindex(sorted(set(frame["iteration"]))).fillna(0.0)
        lower = np.full(len(table), float(j))
        for allele in table.columns:
            upper = lower + table[allele].to_numpy()
            axes.fill_between(table.index, lower, upper, color=colour_map(norm(allele)),
                              linewidth=0, label=f"{gene} {allele:g}")
            lower = upper
        if j:
            axes.axhline(j, color="white", linewidth=1.2)
    axes.set_ylim(0, max(len(genes), 1))
    axes.set_yticks([j + 0.5 for j in range(len(genes))], list(reversed(genes)))
    axes.tick_params(axis="y", length=0)
    if not genes:
        axes.text(0.5, 0.5, "no genes", transform=axes.transAxes, ha="center", va="center",
                  color="0.5")


def _has_positive(values):
    finite = values[np.isfinite(values)]
    return bool(finite.size) and bool((finite > 0).any())


def plot_heatmap(grid, x, y, value, path=None):
    """A heatmap of `grid` (rows: values of `y`, columns: values of `x`), each cell labelled."""
    if path is not None and Path(path).suffix.lower() not in FORMATS:
        raise ValueError(f"cannot save a plot as {str(path)!r}: use one of {', '.join(FORMATS)}")
    with matplotlib.rc_context({"font.size": _FONT_SIZE}):
        figure = Figure(figsize=(1.6 + 1.1 * max(len(grid.columns), 2),
                                 1.4 + 0.7 * max(len(grid.index), 2)), layout="constrained")
        axes = figure.subplots()
        image = axes.imshow(grid.to_numpy(dtype=float), cmap="viridis", aspect="auto")
        axes.set_xticks(range(len(grid.columns)), [str(c) for c in grid.columns])
        axes.set_yticks(range(len(grid.index)), [str(r) for r in grid.index])
        axes.set_xlabel(x)
        axes.set_ylabel(y)
        axes.set_title(f"{value} (mean over seeds)")
        for row, column in np.ndindex(grid.shape):
            cell = grid.iat[row, column]
            if not np.isnan(cell):
                axes.text(column, row, f"{cell:.3g}", ha="center", va="center", color="white")
        figure.colorbar(image, ax=axes, label=value)
        if path is not None:
            figure.savefig(path, dpi=120)
    return figure
