"""Pictures of a run: sizes, concentrations and allele spectra."""

import math
from pathlib import Path

import matplotlib
import matplotlib.lines
import matplotlib.colors as mcolors
import numpy as np
import pandas as pd
from matplotlib import colormaps
from matplotlib.cm import ScalarMappable
from matplotlib.figure import Figure

FORMATS = (".png", ".svg", ".pdf")
_MAX_COLUMNS = 4
_FONT_SIZE = 9


_ITERATIONS = "time (iterations)"
_SCALES = ("log", "linear")
_ONE_CELL = 1.0


def plot_run(run, path=None, size_scale="log", concentration_scale="linear"):
    """The figure of a run: sizes with its events coloured by kind, concentrations, and one
    panel of stacked allele frequencies per population. The scales are the same for every run
    unless asked. Saved to `path` when one is given."""
    _check_path(path)
    for name, scale in (("size_scale", size_scale), ("concentration_scale", concentration_scale)):
        if scale not in _SCALES:
            raise ValueError(f"{name} must be 'log' or 'linear', not {scale!r}")
    populations = list(run.sizes.columns)
    colours = _colours(len(populations))
    rows = math.ceil(len(populations) / _MAX_COLUMNS) if populations else 0
    # Not registered with pyplot: scripts that draw many runs keep no figures alive.
    with matplotlib.rc_context({"font.size": _FONT_SIZE}):
        figure = Figure(figsize=(12, 5.6 + 1.7 * rows), layout="constrained")
        top, bottom = figure.subfigures(2, 1, height_ratios=[5.6, max(1.7 * rows, 0.01)])
        axes = top.subplot_mosaic([["sizes", "sizes"], ["ns", "ss"]], height_ratios=[3.2, 2.4])
        _plot_sizes(axes["sizes"], run, colours, size_scale)
        _plot_substrates(axes["ns"], run.ns, "Nonspecific substrates (inflow)",
                         concentration_scale)
        _plot_substrates(axes["ss"], run.ss, "Specific substrates (produced)",
                         concentration_scale)
        if rows:
            _plot_spectra(bottom, run, populations, colours, rows)
        if path is not None:
            figure.savefig(path, dpi=120)
    return figure


def _check_path(path):
    if path is not None and Path(path).suffix.lower() not in FORMATS:
        raise ValueError(f"cannot save a plot as {str(path)!r}: use one of {', '.join(FORMATS)}")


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


def population_labels(run):
    """'P3 N1+I1': each population's name with its gene set."""
    genes = dict(zip(run.populations["population"], run.populations["genes"]))
    return [f"{name} {genes.get(k + 1, '')}".rstrip() for k, name in enumerate(run.sizes.columns)]


def _set_scale(axes, scale, values, floor=None):
    """A log scale needs a positive value to show; without one the axis stays linear. Sizes
    below `floor` (a washed-out population's last values, 0 once extinct) are left below the
    axis."""
    if scale == "log" and _has_positive(values):
        axes.set_yscale("log")
        finite = values[np.isfinite(values)]
        if floor is not None and finite.min() < floor < finite.max():
            axes.set_ylim(floor, finite.max() * 3)


def _plot_sizes(axes, run, colours, scale):
    for colour, name, label in zip(colours, run.sizes.columns, population_labels(run)):
        axes.plot(run.sizes.index, run.sizes[name], color=colour, label=label, linewidth=1.3)
    _set_scale(axes, scale, run.sizes.to_numpy(), _ONE_CELL)
    lines = _plot_events(axes, run.events)
    axes.set_ylabel("population size (cells)")
    axes.set_xlabel(_ITERATIONS)
    count = run.sizes.shape[1]
    last = int(run.sizes.index[-1]) if len(run.sizes) else 0
    axes.set_title(f"Population sizes: {count} population{'' if count == 1 else 's'}, "
                   f"{last} iterations", loc="left")
    axes.grid(True, which="major", alpha=0.3)
    _legend_outside(axes, run.sizes.shape[1] + lines)


def _plot_events(axes, events):
    """A dotted line per applied event, one colour and legend entry per kind; the number of
    lines drawn."""
    applied = events[events["applied"].astype(bool)] if len(events) else events
    if not len(applied):
        return 0
    kinds = applied["kind"].astype(object).where(applied["kind"].notna(), "event")
    palette = colormaps["Dark2"]
    for k, (kind, group) in enumerate(applied.groupby(kinds, sort=True)):
        iterations = sorted(set(group["iteration"]))
        for j, iteration in enumerate(iterations):
            axes.axvline(iteration, color=palette(k % 8), linestyle=":", linewidth=0.9,
                         alpha=0.85 if len(iterations) < 50 else 0.4, zorder=0,
                         label=f"{kind.replace('_', ' ')} ({len(group)})" if j == 0 else None)
    return kinds.nunique()


def _plot_substrates(axes, frame, title, scale):
    for colour, name in zip(_colours(frame.shape[1]), frame.columns):
        axes.plot(frame.index, frame[name], color=colour, label=name, linewidth=1.3)
    _set_scale(axes, scale, frame.to_numpy())
    axes.set_ylabel("concentration (mmol/L)")
    axes.set_xlabel(_ITERATIONS)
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
    last = max(int(run.sizes.index[-1]) if len(run.sizes) else 0, 1)
    empty_text = "no genes" if run.has_spectra else "no spectra recorded"
    labels = population_labels(run)
    by_population = dict(tuple(run.spectra.groupby("population", sort=False)))
    for k, axes in enumerate(grid.flat):
        if k >= len(populations):
            axes.set_visible(False)
            continue
        name = populations[k]
        _plot_population_spectra(axes, by_population.get(name), norm, colour_map, empty_text)
        axes.set_title(labels[k], loc="left", color=_darker(colours[k]), fontweight="bold",
                       fontsize="medium")
        axes.set_xlim(0, last)
        if k // columns == rows - 1 or k + columns >= len(populations):
            axes.set_xlabel(_ITERATIONS)
    mappable = ScalarMappable(norm=norm, cmap=colour_map)
    figure.colorbar(mappable, ax=grid.ravel().tolist(), label="allele value", shrink=0.9,
                    aspect=30)
    figure.suptitle("Allele frequencies: one band per gene, stacked by allele",
                    x=0.01, ha="left", fontsize="medium")


def _plot_population_spectra(axes, frame, norm, colour_map, empty_text):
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
        axes.text(0.5, 0.5, empty_text, transform=axes.transAxes, ha="center", va="center",
                  color="0.5")


def _has_positive(values):
    finite = values[np.isfinite(values)]
    return bool(finite.size) and bool((finite > 0).any())


def plot_heatmap(grid, x, y, value, aggregation, log=False, path=None, unsettled=None):
    """A heatmap of `grid` (rows: values of `y`, columns: values of `x`), each cell labelled;
    cells of value 0 are marked extinct, cells without a value "no run", cells flagged in the
    boolean grid `unsettled` "not settled"."""
    _check_path(path)
    values = grid.to_numpy(dtype=float)
    positive = values[np.isfinite(values) & (values > 0)]
    norm = (mcolors.LogNorm(positive.min(), max(positive.max(), positive.min() * 1.0001))
            if log and positive.size else None)
    shown = np.where(values > 0, values, np.nan) if log else values
    with matplotlib.rc_context({"font.size": _FONT_SIZE}):
        figure = Figure(figsize=(1.6 + 1.1 * max(len(grid.columns), 2),
                                 1.4 + 0.7 * max(len(grid.index), 2)), layout="constrained")
        axes = figure.subplots()
        colour_map = colormaps["viridis"].with_extremes(bad="0.85")
        image = axes.imshow(shown, cmap=colour_map, norm=norm, aspect="auto")
        axes.set_xticks(range(len(grid.columns)), [str(c) for c in grid.columns])
        axes.set_yticks(range(len(grid.index)), [str(r) for r in grid.index])
        axes.set_xlabel(x)
        axes.set_ylabel(y)
        axes.set_title(f"{value} ({aggregation})")
        flags = (np.zeros(grid.shape, dtype=bool) if unsettled is None
                 else unsettled.to_numpy(dtype=bool))
        for row, column in np.ndindex(grid.shape):
            text = _cell_text(values[row, column])
            if flags[row, column] and not np.isnan(values[row, column]):
                text += "\nnot settled"
            axes.text(column, row, text, ha="center", va="center",
                      color="white" if values[row, column] > 0 else "0.2")
        figure.colorbar(image, ax=axes, label=value + (" (log scale)" if norm else ""))
        if path is not None:
            figure.savefig(path, dpi=120)
    return figure


def _cell_text(value):
    if np.isnan(value):
        return "no run"
    if value == 0:
        return "0\nextinct"
    return f"{value:.3g}"


def plot_trajectories(table, keys, by, path=None, size_scale="log", hue=None):
    """Every run's populations as thin lines, coloured by `by`: one panel per variant, titled by
    the keys that vary among the runs drawn. With `hue` (a varied key), the runs of its values
    share a panel and are coloured by them; the other varying keys split the panels."""
    _check_path(path)
    varying = [key for key in keys if table[key].nunique(dropna=False) > 1]
    panels = _trajectory_panels(table, varying, hue)
    colour_key = hue or by
    groups = _group_labels(table[colour_key])
    colour_of = dict(zip(groups, _colours(len(groups))))
    columns = min(max(len(panels), 1), 3)
    rows = max(math.ceil(len(panels) / columns), 1)
    with matplotlib.rc_context({"font.size": _FONT_SIZE}):
        figure = Figure(figsize=(4.2 * columns + 2.2, 3.0 * rows), layout="constrained")
        grid = figure.subplots(rows, columns, sharex=True, sharey=True, squeeze=False)
        for axes, (title, part) in zip(grid.flat, panels):
            for _, line in part.groupby(["variant", "seed", "population"], sort=False,
                                        dropna=False):
                axes.plot(line["iteration"], line["size"],
                          color=colour_of[_group_label(line[colour_key].iloc[0])],
                          linewidth=0.7, alpha=0.75)
            axes.set_title(title, loc="left", fontsize="medium")
            axes.grid(True, alpha=0.3)
        # The panels share their scale.
        _set_scale(grid[0, 0], size_scale, table["size"].to_numpy(dtype=float), _ONE_CELL)
        for axes in grid.flat[len(panels):]:
            axes.set_visible(False)
        for axes in grid[-1]:
            axes.set_xlabel(_ITERATIONS)
        for axes in grid[:, 0]:
            axes.set_ylabel("population size (cells)")
        handles = [matplotlib.lines.Line2D([], [], color=colour_of[g], linewidth=1.5)
                   for g in groups]
        grid[0, -1].legend(handles, groups,
                           title=colour_key, loc="upper left", bbox_to_anchor=(1.02, 1.0),
                           frameon=False, fontsize="small")
        figure.suptitle("Population sizes of every seed" + (f" by {hue}" if hue else ""),
                        x=0.01, ha="left", fontsize="medium")
        if path is not None:
            figure.savefig(path, dpi=120)
    return figure


def _group_label(value):
    return "(unknown)" if pd.isna(value) or str(value) == "" else str(value)


def _group_labels(values):
    """The labels of the distinct values: numbers in numeric order, texts in byte order (values
    of mixed kinds by their text), missing ones last as "(unknown)"."""
    present = [v for v in pd.unique(values) if _group_label(v) != "(unknown)"]
    try:
        present = sorted(present)
    except TypeError:
        present = sorted(present, key=str)
    labels = list(dict.fromkeys(_group_label(v) for v in present))
    return labels + ["(unknown)"] * (len(present) < len(pd.unique(values)))


def _trajectory_panels(table, varying, hue):
    """(title, rows) per panel: per variant, or with `hue` per value of the other varying
    keys."""
    def condition(part, names):
        return ", ".join(f"{key}={part[key].iloc[0]}" for key in names)

    if hue is None:
        return [(f"variant {variant}" + (f": {condition(part, varying)}" if varying else ""),
                 part) for variant, part in table.groupby("variant", sort=False)]
    split = [key for key in varying if key != hue]
    if not split:
        return [("all runs", table)] if len(table) else []
    return [(condition(part, split), part)
            for _, part in table.groupby(split, sort=True, dropna=False)]
