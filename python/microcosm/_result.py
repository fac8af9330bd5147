"""The Run: what a run recorded, as tables."""

import shutil
import weakref

import numpy as np

from ._tables import labelled_frame, manifest_sizes_at


class Run:
    """The record of one run. Tables are read when first used and kept.

    sizes: population sizes, one row per recorded time point, indexed by the true ``iteration``
        (0 for the state after the declarations; with ``--every 10``: 0, 10, 20, ... and the
        last one), columns P1, P2, ... in population order; NaN before a population exists.
    ns, ss: the vessel's nonspecific (NS1, ...) and specific (SS1, ...) concentrations (mmol/L)
        per time point, on the same index.
    populations: one row per population: ``population`` (1 for P1), ``kind`` (cell, infected,
        phage), ``genes`` (N1+P1), ``origin``, ``parents``, ``created``, ``extinct`` (where the
        runner writes ``alive``: the first iteration of the spell below the minimal size that
        lasts to the end, <NA> when alive; an older runner's: the first iteration below it)
        and ``final_size``; from runners that write them, ``alive`` (boolean: final size at or
        above the minimal size) and ``revived`` (the last iteration it came back to the
        minimal size, <NA> if never). Integers are nullable Int64. ``codes`` is the same table.
    events: one row per genetic event: ``iteration``, ``kind``, ``trigger`` (script, random),
        ``population``, ``gene``, ``from``, ``to``, ``share``, ``new_population``, ``applied``
        (bool) and ``reason`` (why it was refused); from runners that write it,
        ``growth_rate`` (of an applied cell addition: ln(N(t+W)/N(t))/W over the invasion
        window W, NaN otherwise).
    event_texts: the lines of events.txt: ``iteration`` and ``text``.
    spectra: one row per allele: ``iteration``, ``population`` (P1, ...), ``gene`` (N1, S2,
        P1, I1, V1: kind and number from 1), ``allele`` (its value), ``frequency`` (its share).
    code_text: the text of popCodes.txt. log: the text of log.txt. warnings: the run's problem
        lines. seed: the seed of the random generator, or None when unknown. manifest: run.json
        as a dict, or None. workdir: the folder that holds the run's result files.
    status: how the run ended, in run.json's words: "completed", "interrupted", "failed",
        "stopped_on_warning", "no_declaration", or "running" (a run that has not ended: it goes
        on, or was killed); None for a folder without run.json.

    A run in a temporary folder (run() without workdir) removes it when closed (``with`` or
    close()) or collected, unless kept; its tables stay usable after close().
    """

    def __init__(self, workdir, loaders, *, log, seed, warnings=(), manifest=None,
                 temporary=False, status=None):
        self.workdir = workdir
        self.log = log
        self.seed = seed
        self.warnings = list(warnings)
        self.manifest = manifest
        self.status = status
        self._loaders = dict(loaders)
        self._tables = {}
        self._remover = (weakref.finalize(self, shutil.rmtree, str(workdir), ignore_errors=True)
                         if temporary else None)

    def _table(self, name):
        if name not in self._tables:
            self._tables[name] = self._loaders[name]()
        return self._tables[name]

    sizes = property(lambda self: self._table("sizes"))
    ns = property(lambda self: self._table("ns"))
    ss = property(lambda self: self._table("ss"))
    populations = property(lambda self: self._table("populations"))
    codes = populations
    events = property(lambda self: self._table("events"))
    event_texts = property(lambda self: self._table("event_texts"))
    spectra = property(lambda self: self._table("spectra"))
    code_text = property(lambda self: self._table("code_text"))

    @property
    def has_spectra(self):
        """Whether the run recorded allele spectra (not with --no-spectra)."""
        return self._table("has_spectra")

    @property
    def temporary(self):
        """Whether the folder is removed when the run is closed or collected."""
        return self._remover is not None and self._remover.alive

    def keep(self):
        """Keeps a temporary folder after close() and collection."""
        if self._remover is not None:
            self._remover.detach()
        self._remover = None
        return self

    def close(self):
        """Removes a temporary folder, after reading every table not read yet so that they stay
        usable; the tables of a folder that stays are still read when first used."""
        if not self.temporary:
            return
        for name in self._loaders:
            self._table(name)
        self._remover()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def sizes_at(self, iterations):
        """The population sizes at the end of each of `iterations` (an iteration or a list of
        them; 0 is the state after the declarations) as a DataFrame indexed by ``iteration``,
        columns P1, P2, ... (NaN for a population that did not exist then). Exact sizes from
        run.json's "sizes_at" (the runner's --sizes-at) where it holds the iteration, else the
        recorded sizes (6 significant digits from popSize.txt; every iteration for run()). An
        iteration that neither holds raises ValueError."""
        wanted = _iterations_of(iterations)
        exact = manifest_sizes_at(self.manifest)
        recorded = self.sizes
        width = max([recorded.shape[1]] + [len(sizes) for sizes in exact.values()])
        values = np.full((len(wanted), width), np.nan)
        for row, iteration in enumerate(wanted):
            if iteration in exact:
                found = exact[iteration]
            elif iteration in recorded.index:
                found = recorded.loc[iteration].to_numpy()
            else:
                raise ValueError(self._unrecorded(iteration))
            values[row, :len(found)] = found
        return labelled_frame(values, "P", wanted)

    def _unrecorded(self, iteration):
        last = int(self.sizes.index[-1]) if len(self.sizes) else 0
        if iteration > last:
            return f"iteration {iteration} is past the run's last recorded iteration {last}"
        return (f"the run recorded no sizes at iteration {iteration} (neither in its sizes "
                f"table nor in run.json's sizes_at): run it with the runner's --sizes-at "
                f"{iteration} to keep them")

    def plot(self, path=None, **options):
        """Draws sizes, concentrations and allele spectra; saves to `path` (.png, .svg, .pdf).
        Options: size_scale ("log" or "linear", default log), concentration_scale ("linear" or
        "log", default linear)."""
        from ._plot import plot_run

        return plot_run(self, path, **options)

    def plot_muller(self, path=None):
        """A Muller plot: each population's share of all cells over time, stacked, a child drawn
        inside its parent's band (from populations' origin and parents: the first parent; for a
        transfer the acceptor, its last) from the iteration it appeared, coloured by gene set
        (the same set, the same colour). Infected cells are cells: hatched, inside the population they
        came from. Phages are not cells and are not drawn. A marker at the top for each applied
        event (a colour per kind). Long runs are drawn at about 1000 time points. Returns the
        figure; saved to `path` (.png, .svg, .pdf) when one is given."""
        from ._muller import plot_muller

        return plot_muller(self, path)

    def __repr__(self):
        populations = self.sizes.shape[1]
        last = int(self.sizes.index[-1]) if len(self.sizes) else 0
        return (f"<microcosm.Run: {last} iterations, {populations} populations, "
                f"{len(self.events)} events, seed {self.seed}, in {self.workdir}>")



def _iterations_of(iterations):
    """One iteration or a list of them, as a list of non-negative ints."""
    if isinstance(iterations, (str, bytes)):
        raise TypeError("iterations must be an iteration number or a list of them")
    listed = list(iterations) if hasattr(iterations, "__iter__") else [iterations]
    for value in listed:
        if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
            raise TypeError(f"iterations must be integers, not {type(value).__name__}")
        if value < 0:
            raise ValueError(f"iterations must be 0 or more, not {value}")
    return [int(value) for value in listed]
