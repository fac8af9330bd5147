"""microcosm.load_sweep: the summary of a microcosm-sweep folder and its runs."""

import re
from pathlib import Path

import pandas as pd

from ._load import load
from ._tables import (POPULATION_COLUMNS, POPULATION_END_COLUMNS, bad_line, boolean_column,
                      csv_text_frame, float_column, integer_column, populations_frame,
                      text_column)

_AGGREGATIONS = ("mean", "median", "min", "max")
_FIXED_COLUMNS = ("variant", "seed", "case")


class Sweep:
    """A sweep's results.

    summary: summary.csv as a DataFrame, one row per run ordered by variant then seed. Each
        column's type follows from its name, whatever its fields hold: pandas' nullable
        ``Int64`` for variant, seed, case, iterations, warnings, extinct_P1, ...,
        settle_iteration and the event counts (<kind>_fired, <kind>_refused); ``boolean`` for
        settled and alive_P1, ...; floats for final_P1, ..., final_NS1, ..., final_SS1, ...,
        invasion_rate_P1, ..., P1@<iteration>, ..., last_change and seconds; ``status`` a
        category; first_warning, error and community text (``string``). An empty field is
        missing (<NA>, NaN for floats). The varied keys and the keys of ``--case`` are numbers
        when every value is one number, else text.
    keys: the varied keys (case keys included), in the order of the summary's columns.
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
        extinct, final_size, and alive, revived from runners that write them). From the sweep's
        populations.csv, else from each run's files."""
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
            frame = frame.astype({"variant": "Int64", "seed": "Int64", "created": "Int64",
                                  "extinct": "Int64"})
            if "alive" in frame.columns:  # runs of runners old and new: <NA> for the old
                frame = frame.astype({"alive": "boolean", "revived": "Int64"})
        columns = [c for c in POPULATION_COLUMNS + POPULATION_END_COLUMNS if c in frame.columns]
        keys = self.summary[["variant", "seed", *self.keys]].drop_duplicates(["variant", "seed"])
        merged = frame.merge(keys, on=["variant", "seed"], how="left")
        return merged[["variant", "seed", *self.keys] + columns]

    def communities(self, where=None):
        """How many completed runs (status ok or warnings) end in each community, per value of
        the varied keys: one row per (keys..., community) with its count ``runs``. A community
        is summary.csv's ``community``: the distinct gene sets of the populations alive at the
        end ("N1 + N1+I1"); <NA> where none is alive. `where` ({key: value}) selects as in
        select()."""
        rows = self.select(where)
        if "community" not in rows.columns:
            raise ValueError("summary.csv has no column 'community': the sweep was made by a "
                             "microcosm-sweep that did not record communities")
        done = rows[rows["status"].isin(["ok", "warnings"])]
        counts = done.groupby([*self.keys, "community"], dropna=False, sort=True).size()
        return counts.rename("runs").reset_index()

    def trajectories(self, where=None):
        """The population sizes over time of every selected run as one long table: ``variant``,
        ``seed``, the varied keys, ``iteration`` (true iterations), ``population`` (P1, ...),
        ``genes`` and ``size`` (cells). A run that has not ended (killed) gives what it recorded;
        one that recorded nothing is left out."""
        tables = []
        # Records, not named tuples: keys such as P1.SIZE are no attribute names.
        for row in self.select(where).to_dict("records"):
            try:
                run = self.run(row["variant"], _seed_of(row["seed"]))
            except (KeyError, FileNotFoundError):
                continue  # no folder, or a run that recorded nothing
            sizes = run.sizes.reset_index().melt(id_vars="iteration", var_name="population",
                                                 value_name="size")
            genes = {f"P{p}": g for p, g in zip(run.populations["population"],
                                                 run.populations["genes"])}
            sizes["genes"] = sizes["population"].map(genes).fillna("")
            keys = {key: row[key] for key in self.keys}
            tables.append(sizes.assign(variant=row["variant"], seed=row["seed"], **keys))
        columns = ["variant", "seed", *self.keys, "iteration", "population", "genes", "size"]
        if not tables:
            return pd.DataFrame(columns=columns)
        frame = pd.concat(tables, ignore_index=True)[columns]
        return frame.dropna(subset=["size"]).reset_index(drop=True)

    def plot_trajectories(self, where=None, by="genes", path=None, size_scale="log", hue=None):
        """One panel per variant (condition), every seed's populations as thin lines coloured by
        `by` (a column of trajectories(): genes by default); panel titles name the keys that
        vary among the selected runs. hue: a varied key whose values are overlaid in one panel,
        a colour (and legend entry) per value, in place of `by`; the other varying keys still
        split the panels. Saved when given a path."""
        from ._plot import plot_trajectories

        if hue is not None and hue not in self.keys:
            raise ValueError(f"cannot overlay by {hue!r}: it is not a varied key of this sweep; "
                             f"they are {', '.join(self.keys) or 'none'}")
        table = self.trajectories(where)
        if by not in table.columns:
            raise ValueError(f"cannot colour by {by!r}: the trajectories have "
                             f"{', '.join(table.columns)}")
        return plot_trajectories(table, self.keys, by, path, size_scale, hue)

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
            flags = done.assign(_unsettled=(done["settled"] == False).fillna(False))  # noqa: E712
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
    keys = _varied_keys(text)
    summary = pd.DataFrame(index=text.index)
    for column in text.columns:
        summary[column] = (_key_column(text[column]) if column in keys else
                           _summary_column(text, column, path.name))
    return summary


# The type of each column of summary.csv after the varied keys, told by its name alone: a column
# whose fields are all empty keeps its type.
_COLUMN_TYPES = [
    (re.compile(r"variant|seed|case|iterations|warnings|settle_iteration|extinct_P\d+|"
                r".+_(?:fired|refused)"), "integer"),
    (re.compile(r"settled"), ("yes", "no")),
    (re.compile(r"alive_P\d+"), ("true", "false")),
    (re.compile(r"final_(?:P|NS|SS)\d+|invasion_rate_P\d+|P\d+@\d+|seconds|last_change"),
     "float"),
    (re.compile(r"status"), "category"),
]


def _summary_column(text, column, file):
    kind = next((kind for pattern, kind in _COLUMN_TYPES if pattern.fullmatch(column)), "text")
    if kind == "integer":
        return pd.array(integer_column(text, column, file, optional=column != "variant"),
                        dtype="Int64")
    if kind == "float":
        return float_column(text, column, file)
    if kind == "category":
        return text[column].astype("category")
    if kind == "text":
        # Older sweeps wrote "null" for a run without warnings.
        return text_column(text, column, ("", "null") if column == "first_warning" else ("",))
    return boolean_column(text, column, file, kind)


def _key_column(values):
    """A varied key: numbers when every value is one number ("10, 5" stays text)."""
    numbers = pd.to_numeric(values.where(values != "", None), errors="coerce")
    return numbers if numbers.notna().all() else pd.array(values, dtype="string")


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
    variant = pd.array(integer_column(text, "variant", path.name), dtype="Int64")
    seed = integer_column(text, "seed", path.name, optional=True)
    rest = text.drop(columns=["variant", "seed"])
    populations = populations_frame(rest, path.name)
    populations.insert(0, "seed", seed)
    populations.insert(0, "variant", variant)
    return populations
