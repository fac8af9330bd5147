"""The tables of a run, built alike from the library's record and from result files."""

import re

import numpy as np
import pandas as pd

GENE_LETTERS = ("N", "S", "P", "I", "V")
_EVENT = re.compile(r"^Iter (-?\d+):\t(.*)$", re.DOTALL)
_SEED = re.compile(r"^Random seed: (\d+)$", re.MULTILINE)


def population_label(index):
    """Population `index` (from 0) as scripts and tables name it: P1, P2, ..."""
    return f"P{index + 1}"


def gene_label(gene_type, number):
    """Gene `number` (from 0) of a type (0 N, 1 S, 2 P, 3 I, 4 V) as N1, S2, P1, ..."""
    return f"{GENE_LETTERS[gene_type]}{number + 1}"


def series_frame(rows, prefix):
    """One row per time point (index `iteration` from 0); columns prefix1, prefix2, ...

    Rows may be shorter than the widest one (a population that appears later, a time point the
    files do not hold); the missing values are NaN.
    """
    width = max((len(row) for row in rows), default=0)
    values = np.full((len(rows), width), np.nan)
    for i, row in enumerate(rows):
        values[i, : len(row)] = row
    frame = pd.DataFrame(values, columns=[f"{prefix}{k + 1}" for k in range(width)])
    frame.index.name = "iteration"
    return frame


def events_frame(lines):
    """Event lines "Iter <n>:<TAB><text>" as columns iteration and text."""
    iterations, texts = [], []
    for line in lines:
        match = _EVENT.match(line)
        if match is None:
            raise ValueError(f"not an event line: {line!r}")
        iterations.append(int(match.group(1)))
        texts.append(match.group(2))
    return pd.DataFrame({"iteration": pd.Series(iterations, dtype="int64"),
                         "text": pd.Series(texts, dtype="object")})


SPECTRA_COLUMNS = ["iteration", "population", "gene", "allele", "frequency"]


def labelled(keys, label):
    """label(key) for every key, computed once per distinct key (tables have many rows)."""
    keys = np.asarray(keys)
    if keys.size == 0:
        return np.array([], dtype=object)
    distinct, positions = np.unique(keys, return_inverse=True, axis=0)
    names = np.array([label(*np.atleast_1d(key).tolist()) for key in distinct], dtype=object)
    return names[positions]


def spectra_frame(iterations, populations, genes, alleles, frequencies):
    """The long table of allele frequencies; populations by number from 0, genes as labels."""
    return pd.DataFrame({
        "iteration": np.asarray(iterations, dtype="int64"),
        "population": labelled(populations, population_label),
        "gene": np.asarray(genes, dtype=object),
        "allele": np.asarray(alleles, dtype="float64"),
        "frequency": np.asarray(frequencies, dtype="float64"),
    }, columns=SPECTRA_COLUMNS)


def seed_in_log(log):
    """The seed log.txt names, or None."""
    match = _SEED.search(log)
    return int(match.group(1)) if match else None
