"""microcosm.load: the result files of any run as a Run."""

import re
from functools import cached_property
from pathlib import Path

import numpy as np

from ._result import Run
from ._tables import (bad_line, event_text_frame, events_csv, events_of_texts,
                      fallback_populations, gene_label, has_ended, labelled_frame, number_rows,
                      parse_iteration, parse_iterations, parse_number, populations_csv,
                      read_manifest, recorded_iterations, seed_in_log, spectra_frame,
                      status_of)

_SPECTRA_FILE = re.compile(r"^spectra\.pop(\d+)\.txt$")
# The library names genes after their substrate (N0, S1; PS0 for production), "Immune 0" and
# "Virus 0"; a copied production gene gains another leading P, and a transferred gene is named
# "Type <kind>, sub <number> ...".
_GENE_NAME = re.compile(r"^P*?(PS|N|S|Immune |Virus )(\d+)$")
_TRANSFERRED_GENE = re.compile(r"^P*Type ([0-4]), sub (\d+)\b")
_GENE_KINDS = {"N": 0, "S": 1, "PS": 2, "Immune ": 3, "Virus ": 4}
_ITERATION_LINE = re.compile(r"^Iter (\S+)\t(.*)$")
_ADDED = re.compile(r"^Population \d+ added at iteration (\d{1,18})$")
# The result files that grow while a run goes on (the spectra files too); the others are written
# at its end.
_GROWING_FILES = ("popSize.txt", "dump.substr.txt")


def load(folder):
    """Reads the result files in `folder` (of the runner, the Java front end or run()).

    Only the files of the run the folder holds are read: those run.json lists, else
    popSize.txt's populations' spectra files (older spectra files of a run with more populations
    are left out). Rows are indexed by the true iteration: from run.json's "recorded" entry,
    else from the iterations the spectra files name, else 0, 1, 2, ... (a run recorded with
    --every and without spectra and run.json cannot tell). Spectra are read on first use.

    A run whose run.json says it has not ended (it still goes on, or was killed, or ended by a
    second Ctrl-C) gives what it has so far: every whole line of its growing files (popSize.txt,
    dump.substr.txt, the spectra files; a last line without its line break is left out), the
    populations as its spectra files tell them and no events (populations.csv, events.csv and
    events.txt are written at the end).

    The files hold 6 significant digits. dump.substr.txt has no line for the state after the
    declarations, so row 0 of ns and ss is NaN; when the file holds the lines of earlier runs
    of the same process (the Java front end), only the last ones, those of this run, are read.
    A file that cannot be read raises ValueError naming the file and line.
    """
    folder = Path(folder).resolve()
    if not (folder / "popSize.txt").is_file():
        raise FileNotFoundError(f"{str(folder)!r} holds no popSize.txt: not a microcosm result "
                                "folder")
    files = RunFiles(folder)
    log = _text(folder / "log.txt")
    return Run(folder, files.loaders(), log=log, seed=seed_in_log(log), manifest=files.manifest,
               status=status_of(files.manifest))


class RunFiles:
    """The result files of one run in a folder, read into tables on demand."""

    def __init__(self, folder):
        self.folder = folder
        manifest = folder / "run.json"
        self.manifest = read_manifest(manifest) if manifest.is_file() else None
        self.ended = has_ended(self.manifest)

    @cached_property
    def sizes_values(self):
        return number_rows(self._growing_text("popSize.txt"), "popSize.txt")

    def loaders(self):
        return {
            "sizes": lambda: labelled_frame(self.sizes_values, "P", self.iterations),
            "ns": lambda: self._substrates[0],
            "ss": lambda: self._substrates[1],
            "populations": self.populations,
            "events": self.events,
            "event_texts": self.event_texts,
            "spectra": self.spectra,
            "code_text": lambda: self._text_if_listed("popCodes.txt"),
            "has_spectra": lambda: bool(self.spectra_files),
        }

    def _listed(self, name):
        """Whether `name` is one of the run's files: one run.json lists (any, without a list);
        for a run that has not ended, a growing file: the others in the folder are an earlier
        run's."""
        if not self.ended:
            return name in _GROWING_FILES or _SPECTRA_FILE.match(name) is not None
        files = self.manifest.get("files") if self.manifest else None
        return files is None or name in files

    def _text_if_listed(self, name):
        return _text(self.folder / name) if self._listed(name) else ""

    def _growing_text(self, name):
        """A growing file's text; of a run that has not ended, its whole lines only."""
        text = _text(self.folder / name)
        return text if self.ended else text[:text.rfind("\n") + 1]

    @cached_property
    def spectra_files(self):
        files = sorted((int(m.group(1)), p) for p in self.folder.iterdir()
                       if (m := _SPECTRA_FILE.match(p.name)) and len(m.group(1)) < 10)
        return [(k, path) for k, path in files
                if k < self.sizes_values.shape[1] and self._listed(path.name)]

    @cached_property
    def iterations(self):
        rows = len(self.sizes_values)
        recorded = self.manifest.get("recorded") if self.manifest else None
        if recorded is None and self.spectra_files and self.spectra_files[0][0] == 0:
            recorded = _recorded_in_spectra(self.spectra_files[0][1])
        return recorded_iterations(recorded, rows) if recorded else list(range(rows))

    @cached_property
    def _substrates(self):
        lines = _split(self._growing_text("dump.substr.txt"))
        if not self.ended:
            # The file may be ahead of popSize.txt, and holds this run's lines only.
            lines = lines[:max(len(self.iterations) - 1, 0)]
        return _substrates(lines, self.iterations)

    def populations(self):
        path = self.folder / "populations.csv"
        if path.is_file() and self._listed(path.name):
            return populations_csv(path)
        genes, created = {}, {}
        for k, path in self.spectra_files:
            genes[k], created[k] = _first_gene_set(path, self.ended)
        return fallback_populations(labelled_frame(self.sizes_values, "P"), genes, created)

    def events(self):
        path = self.folder / "events.csv"
        if path.is_file() and self._listed(path.name):
            return events_csv(path)
        return events_of_texts(self.event_texts())

    def event_texts(self):
        return event_text_frame(_split(self._text_if_listed("events.txt")))

    def spectra(self):
        parts = [_spectra_columns(population, path.name, _split(self._growing_text(path.name)))
                 for population, path in self.spectra_files]
        columns = [np.concatenate([part[i] for part in parts]) if parts else []
                   for i in range(5)]
        return spectra_frame(*columns)


def _spectra_columns(population, file, lines):
    """The alleles of the `lines` of one spectra file as columns iteration, population, gene,
    allele, frequency. A gene map that repeats the one before it (spectra that did not change)
    is read once; the numbers of all distinct maps are converted at once, and a file that does
    not convert is read again line by line to name the line at fault."""
    maps, iterations, order = {}, [], []
    for iteration, gene_map, _ in _gene_maps(lines, file):
        iterations.append(iteration)
        order.append(maps.setdefault(gene_map, len(maps)))
    labels = {}
    genes, pairs = [], []  # per gene of each distinct map, in the order of the maps
    genes_per_map = []
    for gene_map in maps:
        parts = gene_map.split("\t# ")[1:]
        genes_per_map.append(len(parts))
        for part in parts:
            name, _, alleles = part.partition("\t")
            if name not in labels:
                labels[name] = _gene_label_of(name)
            genes.append(labels[name])
            pairs.append(alleles)
    counts = np.array([text.count("(") for text in pairs], dtype="int64")
    fields = "\t".join(pairs).replace("(", "").replace(")", "").replace(", ", "\t").split("\t")
    try:
        numbers = np.array([f for f in fields if f], dtype="float64") if fields != [""] else \
            np.empty(0)
        valid = numbers.size == 2 * counts.sum()
    except ValueError:
        valid = False
    if not valid:
        _name_bad_pair(lines, file)
        raise ValueError(f"{file}: allele spectra that cannot be read")
    # The pairs of each distinct map, then those of each line taken from its map's.
    map_of_gene = np.repeat(np.arange(len(maps)), genes_per_map)
    pairs_per_map = np.bincount(map_of_gene, weights=counts, minlength=len(maps)).astype("int64")
    order = np.array(order, dtype="int64")
    taken = _ranges(_starts(pairs_per_map)[order], pairs_per_map[order])
    gene_of_pair = np.repeat(np.array(genes, dtype=object), counts)
    return (np.repeat(np.array(iterations, dtype="int64"), pairs_per_map[order]),
            np.full(taken.size, population), gene_of_pair[taken], numbers[0::2][taken],
            numbers[1::2][taken])


def _starts(lengths):
    """Where each of consecutive blocks of `lengths` starts."""
    lengths = np.asarray(lengths, dtype="int64")
    return np.cumsum(lengths) - lengths


def _ranges(starts, lengths):
    """The positions start, start + 1, ... of each block, one block after the other."""
    total = int(lengths.sum())
    offsets = np.arange(total) - np.repeat(np.cumsum(lengths) - lengths, lengths)
    return np.repeat(starts, lengths) + offsets


def _name_bad_pair(lines, file):
    for _, gene_map, line in _gene_maps(lines, file):
        for _ in _alleles(gene_map, file, line):
            pass


def _text(path):
    return path.read_text(errors="replace") if path.is_file() else ""


def _split(text):
    """The lines of a file's text; a line may be empty (a size line of a run without
    populations)."""
    return text.removesuffix("\n").split("\n") if text else []


def _recorded_in_spectra(path):
    """The recording rule of a run without run.json, from its first spectra file: the first
    "Iter" line names the step, the last one the last iteration."""
    with open(path, "rb") as file:
        head = [file.readline() for _ in range(3)]
    step = _iteration_of(head[2], path.name, 3)
    if step is None:
        return None
    last = _iteration_of(_last_line(path), path.name, "last")
    return {"every": max(step, 1), "first": 0, "last": last if last is not None else step}


def _iteration_of(line, file, number):
    match = _ITERATION_LINE.match(line.decode(errors="replace").rstrip("\n"))
    return parse_iteration(match.group(1), file, number) if match else None


def _last_line(path):
    with open(path, "rb") as file:
        file.seek(0, 2)
        size = file.tell()
        block = 4096
        while True:
            start = max(size - block, 0)
            file.seek(start)
            tail = file.read(size - start).rstrip(b"\n")
            if b"\n" in tail or start == 0:
                return tail.rsplit(b"\n", 1)[-1]
            block *= 4


def _substrates(lines, iterations):
    """Row 0 (before the first iteration) is not in the file: it stays empty."""
    rows = len(iterations)
    first = max(len(lines) - (rows - 1), 0) if rows > 0 else len(lines)
    table = _substrate_table(lines[first:], iterations) if rows > 0 else None
    if table is not None:
        return table
    ns, ss = [[]] if rows else [], [[]] if rows else []
    for number, line in enumerate(lines[first:], start=first + 1):
        fields = line.split("\t")
        if "NS" not in fields or "SS" not in fields:
            raise bad_line("dump.substr.txt", number, "a line without its NS and SS labels")
        split = fields.index("SS")
        ns.append(_numbers(fields[fields.index("NS") + 1:split], number))
        ss.append(_numbers(fields[split + 1:], number))
    return _padded(ns, "NS", iterations), _padded(ss, "SS", iterations)


def _substrate_table(lines, iterations):
    """The NS and SS tables of lines that all have the layout of the first (NS, its numbers, SS,
    its numbers, perhaps a trailing tab), converted at once; None for any other file, which the
    line by line reading takes (and names the line it cannot read)."""
    if not lines:
        return None
    layout = lines[0].split("\t")
    if layout[0] != "NS" or "SS" not in layout:
        return None
    width = len(layout)
    fields = "\t".join(lines).split("\t")
    if len(fields) != width * len(lines):
        return None
    table = np.array(fields, dtype=object).reshape(len(lines), width)
    split = layout.index("SS")
    if layout[-1] == "":
        if not (table[:, -1] == "").all():
            return None
        table = table[:, :-1]
    if not ((table[:, 0] == "NS").all() and (table[:, split] == "SS").all()):
        return None
    try:
        ns, ss = table[:, 1:split].astype("float64"), table[:, split + 1:].astype("float64")
    except ValueError:
        return None
    return _filled(ns, "NS", iterations), _filled(ss, "SS", iterations)


def _filled(values, prefix, iterations):
    """Row 0 and the rows past the file's lines stay NaN."""
    table = np.full((len(iterations), values.shape[1]), np.nan)
    table[1:1 + len(values)] = values
    return labelled_frame(table, prefix, iterations)


def _numbers(fields, line):
    return [parse_number(field, "dump.substr.txt", line) for field in fields if field.strip()]


def _padded(rows, prefix, iterations):
    rows = rows + [[]] * (len(iterations) - len(rows))
    width = max((len(row) for row in rows), default=0)
    values = np.full((len(rows), width), np.nan)
    for i, row in enumerate(rows):
        values[i, : len(row)] = row
    return labelled_frame(values, prefix, iterations)


def _first_gene_set(path, ended=True):
    """The gene set label of a population's first gene map, and the iteration it appeared; of a
    run that has not ended, from whole lines only."""
    with open(path, "rb") as file:
        head = [file.readline() for _ in range(3)]
    if not ended:
        head = [line for line in head if line.endswith(b"\n")]
    head = [line.decode(errors="replace").rstrip("\n") for line in head] + [""] * (3 - len(head))
    added = _ADDED.match(head[0])
    maps = [(i, gene_map, path.name, line + 1) for i, gene_map, line in
            _gene_maps(head[1:], path.name)]
    genes = "+".join(dict.fromkeys(gene for gene, _, _ in _alleles(*maps[0][1:]))) if maps else ""
    return genes, int(added.group(1)) if added else 0


def _gene_maps(lines, file):
    """(iteration, gene map text, line number) per line; the map without an Iter prefix is time
    point 0."""
    picked = [(match.group(1), match.group(2), number) if match else ("0", line, number)
              for number, (line, match) in
              enumerate(zip(lines, map(_ITERATION_LINE.match, lines)), start=1)
              if match or line.endswith(":") or ":\t" in line]
    texts, maps, numbers = zip(*picked) if picked else ((), (), ())
    return zip(parse_iterations(list(texts), file, numbers), maps, numbers)


def _alleles(gene_map, file, line):
    for part in gene_map.split("\t# ")[1:]:
        name, *pairs = part.split("\t")
        gene = _gene_label_of(name)
        for pair in pairs:
            allele, separator, frequency = pair.strip("()").partition(", ")
            if not separator:
                raise bad_line(file, line, f"{pair[:40]!r} is not an (allele, frequency) pair")
            yield gene, parse_number(allele, file, line), parse_number(frequency, file, line)


def _gene_label_of(name):
    match = _GENE_NAME.match(name)
    if match is not None:
        return gene_label(_GENE_KINDS[match.group(1)], int(match.group(2)))
    match = _TRANSFERRED_GENE.match(name)
    if match is not None:
        return gene_label(int(match.group(1)), int(match.group(2)))
    return name
