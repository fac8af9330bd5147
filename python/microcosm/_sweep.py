"""microcosm.load_sweep: the summary of a microcosm-sweep folder and its runs."""

from pathlib import Path

import pandas as pd

from ._load import load


class Sweep:
    """A sweep's results: `summary` is summary.csv as a DataFrame (one row per run, ordered by
    variant then seed); `run(variant, seed)` reads that run's result files into a Run."""

    def __init__(self, folder, summary):
        self.folder = folder
        self.summary = summary

    def run(self, variant, seed=None):
        """The Run of `variant` (numbered from 1) with `seed`; without a seed, the run that used
        the script's own seed line."""
        name = f"{int(variant)}-{'script' if seed is None else int(seed)}"
        folder = self.folder / name
        if not folder.is_dir():
            raise KeyError(f"the sweep in {str(self.folder)!r} has no run {name!r}")
        return load(folder)

    def heatmap(self, x, y, value="final_P1", path=None):
        """A matplotlib Figure of `value` (averaged over seeds, completed runs only) over the
        values of the varied keys `x` and `y`; saved when given a path."""
        from ._plot import plot_heatmap

        for key in (x, y, value):
            if key not in self.summary.columns:
                raise ValueError(f"summary.csv has no column {key!r}; it has "
                                 f"{', '.join(self.summary.columns)}")
        done = self.summary[self.summary["status"] == "ok"]
        grid = done.pivot_table(index=y, columns=x, values=value, aggfunc="mean")
        return plot_heatmap(grid, x, y, value, path)


def load_sweep(folder):
    """Reads DIR/summary.csv of a microcosm-sweep run; the runs are read when asked for."""
    folder = Path(folder).resolve()
    summary_file = folder / "summary.csv"
    if not summary_file.is_file():
        raise FileNotFoundError(f"{str(folder)!r} holds no summary.csv: not a sweep folder")
    # Varied values keep their text ("10, 5"); the numbers of the table are read as numbers.
    summary = pd.read_csv(summary_file, dtype={"variant": int, "seed": str, "error": str},
                          keep_default_na=False, na_values=[""])
    return Sweep(folder, summary)
