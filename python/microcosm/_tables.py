"""The tables of a run, built alike from the library's record and from result files.

Readers of result files refuse what they cannot read with a ValueError that names the file and
the line.
"""

import io
import json
import re

import numpy as np
import pandas as pd

GENE_LETTERS = ("N", "S", "P", "I", "V")
_EVENT = re.compile(r"^Iter (-?\d+):\t(.*)$", re.DOTALL)
_SEED = re.compile(r"^Random seed: (\d+)$", re.MULTILINE)
# Up to 18 digits: every such number fits in an int64.
_INTEGER = r"-?\d{1,18}"

POPULATION_COLUMNS = ["population", "kind", "genes", "origin", "parents", "created", "extinct",
                      "final_size"]
# Written by newer runners after the columns above; a table of an older runner lacks them.
POPULATION_END_COLUMNS = ["alive", "revived"]
EVENT_COLUMNS = ["iteration", "kind", "trigger", "population", "gene", "from", "to", "share",
                 "new_population", "applied", "reason"]
EVENT_END_COLUMNS = ["growth_rate"]
EVENT_TEXT_COLUMNS = ["iteration", "text"]
SPECTRA_COLUMNS = ["iteration", "population", "gene", "allele", "frequency"]


def bad_line(file, line, what):
    """The error of a result file that cannot be read."""
    return ValueError(f"{file} line {line}: {what}")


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
    return labelled_frame(values, prefix)


def labelled_frame(values, prefix, iterations=None):
    frame = pd.DataFrame(values, columns=[f"{prefix}{k + 1}" for k in range(values.shape[1])])
    if iterations is not None:
        frame.index = pd.Index(np.asarray(iterations, dtype="int64"))
    frame.index.name = "iteration"
    return frame


def number_rows(text, file):
    """Tab-separated numbers, one row per line, as a float matrix padded with NaN (a line may
    end with a tab, and may be empty: a time point without populations). Read by pandas' own
    parser; a field that is not a number is named with its line."""
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if not lines:
        return np.empty((0, 0))
    width = max(line.count("\t") for line in lines) + 1
    try:
        values = pd.read_csv(io.StringIO(text), sep="\t", header=None, names=range(width),
                             dtype="float64", skip_blank_lines=False, engine="c",
                             na_filter=True).to_numpy()
    except (ValueError, pd.errors.ParserError):
        _name_bad_number(lines, file)
        raise ValueError(f"{file}: not a table of numbers")
    return _trimmed(values)


def _trimmed(values):
    """Without the trailing columns that no row fills (a trailing tab on every line)."""
    filled = np.flatnonzero(~np.isnan(values).all(axis=0))
    return values[:, : filled[-1] + 1] if filled.size else values[:, :0]


def _name_bad_number(lines, file):
    for number, line in enumerate(lines, start=1):
        for field in line.split("\t"):
            if field.strip():
                parse_number(field, file, number)


def parse_number(text, file, line):
    try:
        return float(text)
    except ValueError:
        raise bad_line(file, line, f"{text!r} is not a number") from None


def parse_iteration(text, file, line):
    """An iteration number; past int64 it is unreadable, not wrapped."""
    if re.fullmatch(_INTEGER, text) is None:
        raise bad_line(file, line, f"{text!r} is not an iteration number")
    return int(text)


def parse_iterations(texts, file, lines):
    """The iteration numbers of `texts`, from `lines` of `file`; the first that cannot be read
    is named as parse_iteration() names it."""
    if _all_match(_INTEGERS, texts):
        return list(map(int, texts))
    return [parse_iteration(text, file, line) for text, line in zip(texts, lines)]


def event_text_frame(lines, file="events.txt"):
    """Event lines "Iter <n>:<TAB><text>" as columns iteration and text."""
    iterations, texts = [], []
    for number, line in enumerate(lines, start=1):
        match = _EVENT.match(line)
        if match is None:
            raise bad_line(file, number, f"not an event line: {line[:80]!r}")
        iterations.append(parse_iteration(match.group(1), file, number))
        texts.append(match.group(2))
    return pd.DataFrame({"iteration": pd.Series(iterations, dtype="int64"),
                         "text": pd.Series(texts, dtype="object")})


def labelled(keys, label):
    """label(key) for every key, computed once per distinct key (tables have many rows)."""
    keys = np.asarray(keys)
    if keys.size == 0:
        return np.array([], dtype=object)
    distinct, positions = np.unique(keys, return_inverse=True, axis=0)
    names = np.array([label(*np.atleast_1d(key).tolist()) for key in distinct], dtype=object)
    return names[positions.reshape(-1)]


def spectra_frame(iterations, populations, genes, alleles, frequencies):
    """The long table of allele frequencies; populations by number from 0, genes as labels."""
    populations = np.asarray(populations, dtype="int64")
    # Populations are few small numbers: their names are looked up, not sorted out.
    names = np.array([population_label(k) for k in range(populations.max(initial=-1) + 1)],
                     dtype=object)
    return pd.DataFrame({
        "iteration": np.asarray(iterations, dtype="int64"),
        "population": names[populations],
        "gene": np.asarray(genes, dtype=object),
        "allele": np.asarray(alleles, dtype="float64"),
        "frequency": np.asarray(frequencies, dtype="float64"),
    }, columns=SPECTRA_COLUMNS)


def seed_in_log(log):
    """The seed log.txt names, or None."""
    match = _SEED.search(log)
    return int(match.group(1)) if match else None


# CSV tables: every field is read as text by pandas, then each column is converted; a field that
# does not convert is named with its line (the header is line 1).

def csv_text_frame(path, columns, end_columns=()):
    """The CSV file as text columns; its header must name `columns` in order (if given),
    followed by all of `end_columns` or none of them."""
    try:
        frame = pd.read_csv(path, dtype=str, keep_default_na=False, na_filter=False)
    except pd.errors.EmptyDataError:
        raise bad_line(path.name, 1, "no header line") from None
    except (pd.errors.ParserError, UnicodeDecodeError, ValueError) as error:
        raise ValueError(f"{path.name}: {_first_line(error)}") from None
    if columns is not None and list(frame.columns) not in (columns, columns + list(end_columns)):
        raise bad_line(path.name, 1, f"the header names {', '.join(map(str, frame.columns))}; "
                                     f"expected {', '.join(columns + list(end_columns))}")
    return frame


def _first_line(error):
    return str(error).strip().split("\n")[0]


def _first_bad(frame, good, file, column, what):
    row = int(np.flatnonzero(~np.asarray(good))[0])
    text = frame[column].iloc[row]
    return bad_line(file, row + 2, f"{column} {text!r} is not {what}")


def _all_match(pattern, values):
    """Whether every one of `values` (texts without line breaks) matches `pattern` in full: one
    match over their joined text, not one per value."""
    joined = "\n".join(values)
    return joined.count("\n") == len(values) - 1 and pattern.fullmatch(joined) is not None


# Columns as the library writes them; a column that does not match takes the careful path,
# which names the first field at fault.
_INTEGERS = re.compile(rf"(?:{_INTEGER})(?:\n{_INTEGER})*")
_OPTIONAL_INTEGERS = re.compile(rf"(?:{_INTEGER})?(?:\n(?:{_INTEGER})?)*")
_DECIMAL = r"(?:-?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|-?nan|-?inf)?"
_DECIMALS = re.compile(rf"{_DECIMAL}(?:\n{_DECIMAL})*")


def integer_column(frame, column, file, optional=False):
    """Integers (Int64 with <NA> for "" when optional, else int64)."""
    values = frame[column].to_numpy(dtype=object)
    if _all_match(_OPTIONAL_INTEGERS if optional else _INTEGERS, values.tolist()):
        if not optional:
            return values.astype("int64")
        empty = values == ""
        return pd.arrays.IntegerArray(np.where(empty, "0", values).astype("int64"), empty)
    text = frame[column]
    empty = text == ""
    good = text.str.fullmatch(_INTEGER) | (empty if optional else False)
    if not good.all():
        raise _first_bad(frame, good, file, column, "an integer" + (" or empty" if optional else ""))
    if not optional:
        return text.astype("int64")
    return pd.array([None if e else int(t) for t, e in zip(text, empty)], dtype="Int64")


def float_column(frame, column, file):
    """Numbers; "" is NaN; inf and -inf are read."""
    values = frame[column].to_numpy(dtype=object)
    if _all_match(_DECIMALS, values.tolist()):
        return pd.to_numeric(values, errors="coerce").astype("float64")
    text = frame[column]
    numbers = pd.to_numeric(text.where(text != "", "nan").str.replace("-nan", "nan"),
                            errors="coerce")
    good = numbers.notna() | text.str.lower().isin(["", "nan", "-nan"])
    if not good.all():
        raise _first_bad(frame, good, file, column, "a number")
    return numbers.astype("float64")


def boolean_column(frame, column, file, words):
    """Booleans (nullable: "" is <NA>) of the two `words` (true, false) of the column."""
    values = frame[column].to_numpy(dtype=object)
    good = np.isin(values, [*words, ""])
    if not good.all():
        raise _first_bad(frame, good, file, column, " or ".join(words))
    return pd.array(np.where(values == "", None, values == words[0]), dtype="boolean")


def text_column(frame, column, missing=("",)):
    """Text; the fields of `missing` are <NA>."""
    values = frame[column]
    return pd.array(values.where(~values.isin(missing), None), dtype="string")


def choice_column(frame, column, file, choices):
    values = frame[column].to_numpy(dtype=object)
    good = np.isin(values, choices)
    if not good.all():
        raise _first_bad(frame, good, file, column, f"one of {', '.join(choices)}")
    return values


def populations_csv(path):
    """populations.csv as the populations table."""
    return populations_frame(csv_text_frame(path, POPULATION_COLUMNS, POPULATION_END_COLUMNS),
                             path.name)


def populations_frame(text, file):
    """The populations table of the text columns of `file`: ``alive`` and ``revived`` only when
    the file has them (an older runner's has not, and they cannot be told from it)."""
    if list(text.columns) not in (POPULATION_COLUMNS, POPULATION_COLUMNS + POPULATION_END_COLUMNS):
        raise bad_line(file, 1, f"the columns are {', '.join(map(str, text.columns))}; "
                                f"expected {', '.join(POPULATION_COLUMNS + POPULATION_END_COLUMNS)}")
    end = {}
    if "alive" in text.columns:
        end = {"alive": boolean_column(text, "alive", file, ("true", "false")),
               "revived": integer_column(text, "revived", file, optional=True)}
    return pd.DataFrame({
        "population": integer_column(text, "population", file),
        "kind": pd.Categorical(choice_column(text, "kind", file, ["cell", "infected", "phage"]),
                               categories=["cell", "infected", "phage"]),
        "genes": text["genes"],
        "origin": text["origin"],
        "parents": text["parents"],
        "created": pd.array(integer_column(text, "created", file), dtype="Int64"),
        "extinct": integer_column(text, "extinct", file, optional=True),
        "final_size": float_column(text, "final_size", file),
        **end,
    }, columns=POPULATION_COLUMNS + list(end))


def events_csv(path):
    """events.csv as the events table."""
    file = path.name
    text = csv_text_frame(path, EVENT_COLUMNS, EVENT_END_COLUMNS)
    applied = choice_column(text, "applied", file, ["yes", "no"])
    end = ({"growth_rate": float_column(text, "growth_rate", file)}
           if "growth_rate" in text.columns else {})
    return pd.DataFrame({
        "iteration": integer_column(text, "iteration", file),
        "kind": text["kind"].astype("category"),
        "trigger": pd.Categorical(choice_column(text, "trigger", file, ["script", "random"]),
                                  categories=["script", "random"]),
        "population": integer_column(text, "population", file, optional=True),
        "gene": text["gene"],
        "from": float_column(text, "from", file),
        "to": float_column(text, "to", file),
        "share": float_column(text, "share", file),
        "new_population": integer_column(text, "new_population", file, optional=True),
        "applied": applied == "yes",
        "reason": text["reason"],
        **end,
    }, columns=EVENT_COLUMNS + list(end))


def read_manifest(path):
    """run.json as a dict, its "recorded" and "files" entries checked; JSON null is None (the
    last recorded iteration and the end time of a run that has not ended)."""
    try:
        manifest = json.loads(path.read_text())
    except UnicodeDecodeError:
        raise ValueError(f"{path.name}: not UTF-8 text") from None
    except json.JSONDecodeError as error:
        raise bad_line(path.name, error.lineno, error.msg) from None
    if not isinstance(manifest, dict):
        raise bad_line(path.name, 1, "not a JSON object")
    recorded = manifest.get("recorded")
    if recorded is not None:
        if not isinstance(recorded, dict) or not all(
                _is_count(recorded.get(key)) for key in ("every", "first")) or \
                recorded["every"] < 1 or not (recorded.get("last") is None or
                                              _is_count(recorded["last"])):
            raise ValueError(f"{path.name}: \"recorded\" needs the counts every (1 or more), "
                             "first and last (null while the run goes on)")
    files = manifest.get("files")
    if files is not None and not (isinstance(files, list) and
                                  all(isinstance(name, str) for name in files)):
        raise ValueError(f"{path.name}: \"files\" is not a list of file names")
    return manifest


def manifest_sizes_at(manifest):
    """run.json's "sizes_at" ({"iteration": I, "sizes": [...]} per requested iteration the run
    reached) as {I: sizes}; {} for a run.json without it (an older runner's) or no run.json."""
    entries = manifest.get("sizes_at", []) if manifest else []
    if not isinstance(entries, list):
        raise ValueError("run.json: \"sizes_at\" is not a list")
    found = {}
    for entry in entries:
        sizes = entry.get("sizes") if isinstance(entry, dict) else None
        if not (isinstance(entry, dict) and _is_count(entry.get("iteration")) and
                isinstance(sizes, list) and all(_is_size(size) for size in sizes)):
            raise ValueError("run.json: an entry of \"sizes_at\" is not {\"iteration\": I, "
                             "\"sizes\": [numbers]}")
        found[entry["iteration"]] = [np.nan if size is None else float(size) for size in sizes]
    return found


def _is_size(value):
    """A number, or null (JSON's NaN)."""
    return value is None or (isinstance(value, (int, float)) and not isinstance(value, bool))


def has_ended(manifest):
    """Whether the run of `manifest` (run.json, or None for a folder without one) has ended. One
    that has not still goes on, or was killed or ended by a second Ctrl-C: its run.json says
    "running" for good."""
    if manifest is None:
        return True
    return status_of(manifest) != "running" and not ("ended" in manifest and
                                                     manifest["ended"] is None)


def status_of(manifest):
    """The outcome run.json gives ("running", "completed", "interrupted", "failed",
    "stopped_on_warning", "no_declaration"), or None without one."""
    outcome = manifest.get("outcome") if manifest else None
    status = outcome.get("status") if isinstance(outcome, dict) else None
    return status if isinstance(status, str) else None


def _is_count(value):
    return isinstance(value, int) and not isinstance(value, bool) and 0 <= value < 2**63


def recorded_iterations(manifest, rows):
    """The true iteration of each of `rows` recorded time points: every `every`-th iteration
    from `first`, and the last one of the run (None while it goes on)."""
    every, first, last = manifest["every"], manifest["first"], manifest.get("last")
    if last is None:
        return [first + every * k for k in range(rows)]
    iterations = list(range(first, last + 1, every))
    if not iterations or iterations[-1] != last:
        iterations.append(last)
    if len(iterations) != rows:
        # A run still going (or stopped by force) holds fewer lines than its manifest says.
        return [first + every * k for k in range(rows)]
    return iterations


def fallback_populations(sizes, genes, created):
    """The populations table of a run without populations.csv: number, genes (from the first
    gene map of each population), iteration created and final size; the rest unknown."""
    count = sizes.shape[1]
    final = sizes.iloc[-1].to_numpy() if len(sizes) else np.full(count, np.nan)
    missing = pd.array([None] * count, dtype="Int64")
    return pd.DataFrame({
        "population": np.arange(1, count + 1, dtype="int64"),
        "kind": pd.Categorical([None] * count, categories=["cell", "infected", "phage"]),
        "genes": [genes.get(k, "") for k in range(count)],
        "origin": [""] * count,
        "parents": [""] * count,
        "created": pd.array([created.get(k, 0) for k in range(count)], dtype="Int64"),
        "extinct": missing,
        "final_size": np.asarray(final, dtype="float64"),
    }, columns=POPULATION_COLUMNS)


def events_of_texts(texts):
    """The events table of a run without events.csv: the iterations of events.txt, the rest
    unknown (the texts stay in event_texts)."""
    count = len(texts)
    text = pd.Series([""] * count, dtype=object)
    missing = pd.array([None] * count, dtype="Int64")
    return pd.DataFrame({
        "iteration": texts["iteration"].to_numpy(dtype="int64"),
        "kind": pd.Categorical([None] * count), "trigger": pd.Categorical(
            [None] * count, categories=["script", "random"]),
        "population": missing, "gene": text, "from": np.full(count, np.nan),
        "to": np.full(count, np.nan), "share": np.full(count, np.nan),
        "new_population": missing, "applied": np.ones(count, dtype=bool), "reason": text,
    }, columns=EVENT_COLUMNS)
