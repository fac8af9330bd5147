"""microcosm.load_sweep: the summary of a microcosm-sweep folder and its runs."""

from pathlib import Path

import numpy as np
import pandas as pd

from ._load import load
from ._tables import POPULATION_COLUMNS, bad_line, csv_text_frame, populations_frame

_AGGREGATIONS = ("mean", "median", "min", "max")
_FIXED_COLUMNS = ("variant", "seed", "status", "iterations", "seconds", "error")


class Sweep:
    """A sweep's results.

    summary: summary.csv as a DataFrame, one row per run ordered by variant then seed:
        ``variant`` and ``iterations`` integers, ``seed`` an integer (<NA> for a script without
        a seed), the varied keys (numbers when every value is one number, else text), ``status``
        a category (ok, failed), final_P1, ..., final_NS1, ..., final_SS1, ... and ``seconds``
        floats, ``error`` text.
    keys: the varied keys, in the order of the summary's columns.
    """

    def __init__(self, folder, summary):
        self.folder = folder
        self.summary = summary
        self.keys = _varied_keys(summary)
        self._populations = None

    def run(self, variant, seed=None):
        """The Run of `variant` (numbered from 1) with `seed`, both as the summary shows them;
        without a seed, the run that used the script's own seed line."""
        return load(self._folder_of(variant, seed))

    def _folder_of(self, variant, seed):
        names = [f"{int(variant)}-{'script' if seed is None else int(seed)}"]
        if seed is not None:
            # A run with the script's own seed line is in "<variant>-script"; the summary shows
            # that seed.
            rows = self.summary[(self.summary["variant"] == int(variant)) &
                                (self.summary["seed"] == int(seed))]
            if len(rows):
                names.append(f"{int(variant)}-script")
        for name in names:
            if (self.folder / name).is_dir():
                return self.folder / name
        raise KeyError(f"the sweep in {str(self.folder)!r} has no run {names[0]!r}")

    def select(self, where=None):
        """The summary's rows whose varied keys hold the values of `where` ({key: value})."""
        rows = self.summary
        for key, value in (where or {}).items():
            if key not in self.keys:
                raise ValueError(f"{key!r} is not a varied key of this sweep; they are "
                                 f"{', '.join(self.keys) or 'none'}")
            rows = rows[rows[key] == _as_column_value(rows[key], value)]
        return rows

    @property
    def populations(self):
        """Every population of every run as one table: ``variant``, ``seed``, the varied keys,
        then the run's populations table (population, kind, genes, origin, parents, created,
        extinct, final_size). From the sweep's populations.csv, else from each run's files."""
        if self._populations is None:
            self._populations = self._read_populations()
        return self._populations

    def _read_populations(self):
        path = self.folder / "populations.csv"
        if path.is_file():
            frame = _sweep_populations_csv(path)
        else:
            tables = []
            for row in self.summary.itertuples():
                try:
                    table = self.run(row.variant, _seed_of(row.seed)).populations
                except (KeyError, FileNotFoundError):
                    continue
                tables.append(table.assign(variant=row.variant, seed=row.seed))
            frame = (pd.concat(tables, ignore_index=True) if tables else
                     pd.DataFrame(columns=["variant", "seed"] + POPULATION_COLUMNS))
            frame = frame[["variant", "seed"] + POPULATION_COLUMNS]
            frame = frame.astype({"variant": "int64", "seed": "Int64"})
        keys = self.summary[["variant", "seed", *self.keys]].drop_duplicates(["variant", "seed"])
        merged = frame.merge(keys, on=["variant", "seed"], how="left")
        return merged[["variant", "seed", *self.keys] + POPULATION_COLUMNS]

    def trajectories(self, where=None):
        """The population sizes over time of every selected run as one long table: ``variant``,
        ``seed``, the varied keys, ``iteration`` (true iterations), ``population`` (P1, ...),
        ``genes`` and ``size`` (cells). A run that has not ended (killed) gives what it recorded;
        one that recorded nothing is left out."""
        tables = []
        for row in self.select(where).itertuples():
            try:
                run = self.run(row.variant, _seed_of(row.seed))
            except (KeyError, FileNotFoundError):
                continue  # no folder, or a run that recorded nothing
            sizes = run.sizes.reset_index().melt(id_vars="iteration", var_name="population",
                                                 value_name="size")
            genes = {f"P{p}": g for p, g in zip(run.populations["population"],
                                                 run.populations["genes"])}
            sizes["genes"] = sizes["population"].map(genes).fillna("")
            keys = {key: getattr(row, key) for key in self.keys}
            tables.append(sizes.assign(variant=row.variant, seed=row.seed, **keys))
        columns = ["variant", "seed", *self.keys, "iteration", "population", "genes", "size"]
        if not tables:
            return pd.DataFrame(columns=columns)
        frame = pd.concat(tables, ignore_index=True)[columns]
        return frame.dropna(subset=["size"]).reset_index(drop=True)

    def plot_trajectories(self, where=None, by="genes", path=None, size_scale="log"):
        """One panel per variant (condition), every seed's populations as thin lines coloured by
        `by` (a column of trajectories(): genes by default). Saved when given a path."""
        from ._plot import plot_trajectories

        table = self.trajectories(where)
        if by not in table.columns:
            raise ValueError(f"cannot colour by {by!r}: the trajectories have "
                             f"{', '.join(table.columns)}")
        return plot_trajectories(table, self.keys, by, path, size_scale)

    def heatmap(self, x, y, value="final_P1", *, where=None, agg=None, log=False, path=None):
        """A matplotlib Figure of `value` over the values of the varied keys `x` and `y`, from
        the completed runs; saved when given a path.

        The seeds of a cell are averaged unless `agg` names another of mean, median, min, max.
        A third varied key with several values must be fixed with `where` ({key: value}) or
        aggregated over with `agg`. log: a logarithmic colour scale. Completed runs are those of
        status ok or warnings. Cells where the value is 0 are marked "extinct", cells with a run
        that did not settle "not settled", cells without a completed run "no run".
        """
        from ._plot import plot_heatmap

        for key in (x, y, value):
            if key not in self.summary.columns:
                raise ValueError(f"summary.csv has no column {key!r}; it has "
                                 f"{', '.join(self.summary.columns)}")
        if agg is not None and agg not in _AGGREGATIONS:
            raise ValueError(f"agg must be one of {', '.join(_AGGREGATIONS)}, not {agg!r}")
        rows = self.select(where)
        others = [key for key in self.keys
                  if key not in (x, y) and rows[key].nunique(dropna=False) > 1]
        if others and agg is None:
            raise ValueError(
                f"the sweep also varies {', '.join(others)}: fix it with where={{{others[0]!r}: "
                f"...}} or aggregate over it with agg='mean' (or median, min, max)")
        done = rows[rows["status"].isin(["ok", "warnings"])]
        axes = dict(index=sorted(rows[y].unique()), columns=sorted(rows[x].unique()))
        grid = done.pivot_table(index=y, columns=x, values=value, aggfunc=agg or "mean",
                                observed=True).reindex(**axes)
        unsettled = None
        if "settled" in done.columns and len(done):
            flags = done.assign(_unsettled=done["settled"].astype(str) == "no")
            unsettled = flags.pivot_table(index=y, columns=x, values="_unsettled", aggfunc="any",
                                          observed=True).reindex(**axes).fillna(False)
        over = ["seeds", *others]
        return plot_heatmap(grid, x, y, value, f"{agg or 'mean'} over {', '.join(over)}", log,
                            path, unsettled)


def load_sweep(folder):
    """Reads DIR/summary.csv of a microcosm-sweep run; the runs are read when asked for."""
    folder = Path(folder).resolve()
    summary_file = folder / "summary.csv"
    if not summary_file.is_file():
        raise FileNotFoundError(f"{str(folder)!r} holds no summary.csv: not a sweep folder")
    return Sweep(folder, _summary(summary_file))


def _summary(path):
    text = csv_text_frame(path, None)
    missing = [c for c in ("variant", "seed", "status", "iterations") if c not in text.columns]
    if missing:
        raise bad_line(path.name, 1, f"no column {', '.join(missing)}")
    summary = pd.DataFrame(index=text.index)
    for column in text.columns:
        summary[column] = _summary_column(text, column, path.name)
    return summary


def _summary_column(text, column, file):
    values = text[column]
    if column == "variant":
        return _integers(values, column, file, optional=False)
    if column in ("seed", "iterations"):
        return _integers(values, column, file, optional=True)
    if column == "status":
        return values.astype("category")
    if column == "error":
        return values
    numbers = pd.to_numeric(values.where(values != "", None), errors="coerce")
    if column.startswith("final_") or column == "seconds":
        bad = numbers.isna() & (values != "") & ~values.str.lower().isin(["nan", "-nan"])
        if bad.any():
            row = int(np.flatnonzero(bad)[0])
            raise bad_line(file, row + 2, f"{column} {values.iloc[row]!r} is not a number")
        return numbers.astype("float64")
    # A varied key: numbers when every value is one number ("10, 5" stays text).
    return numbers if numbers.notna().all() else values


def _integers(values, column, file, optional):
    good = values.str.fullmatch(r"-?\d{1,18}") | ((values == "") if optional else False)
    if not good.all():
        row = int(np.flatnonzero(~good)[0])
        raise bad_line(file, row + 2, f"{column} {values.iloc[row]!r} is not an integer")
    if not optional:
        return values.astype("int64")
    return pd.array([int(v) if v else None for v in values], dtype="Int64")


def _varied_keys(summary):
    columns = list(summary.columns)
    end = columns.index("status") if "status" in columns else len(columns)
    return [c for c in columns[:end] if c not in _FIXED_COLUMNS]


def _as_column_value(column, value):
    if pd.api.types.is_numeric_dtype(column):
        return float(value)
    return str(value)


def _seed_of(seed):
    return None if pd.isna(seed) else int(seed)


def _sweep_populations_csv(path):
    """The sweep's populations.csv: variant, seed, then a run's populations.csv columns."""
    text = csv_text_frame(path, None)
    if list(text.columns[:2]) != ["variant", "seed"]:
        raise bad_line(path.name, 1, "the header does not start with variant, seed")
    variant = _integers(text["variant"], "variant", path.name, optional=False)
    seed = _integers(text["seed"], "seed", path.name, optional=True)
    rest = text.drop(columns=["variant", "seed"])
    populations = populations_frame(rest, path.name)
    populations.insert(0, "seed", seed)
    populations.insert(0, "variant", variant)
    return populations
