"""The Run: what a run recorded, as tables."""

from dataclasses import dataclass
from pathlib import Path
from typing import Optional

import pandas as pd


@dataclass
class Run:
    """The record of one run.

    sizes: population sizes, one row per recorded time point (index ``iteration``, 0 for the
        state after the declarations), columns P1, P2, ... in population order; NaN before a
        population exists.
    ns, ss: the vessel's nonspecific (NS1, ...) and specific (SS1, ...) concentrations per time
        point.
    events: columns ``iteration`` and ``text``.
    spectra: one row per allele: ``iteration``, ``population`` (P1, ...), ``gene`` (N1, S2,
        P1, I1, V1: kind and number from 1), ``allele`` (its value), ``frequency`` (its share).
    codes: the population codes (popCodes.txt). log: the text of log.txt.
    seed: the seed of the random generator, or None when unknown.
    workdir: the folder that holds the run's result files.
    """

    sizes: pd.DataFrame
    ns: pd.DataFrame
    ss: pd.DataFrame
    events: pd.DataFrame
    spectra: pd.DataFrame
    codes: str
    log: str
    seed: Optional[int]
    workdir: Path

    def plot(self, path=None):
        """Draws sizes, concentrations and allele spectra; saves to `path` (.png, .svg, .pdf)."""
        from ._plot import plot_run

        return plot_run(self, path)

    def __repr__(self):
        populations = self.sizes.shape[1]
        iterations = max(len(self.sizes) - 1, 0)
        return (f"<microcosm.Run: {iterations} iterations, {populations} populations, "
                f"{len(self.events)} events, seed {self.seed}, in {self.workdir}>")
