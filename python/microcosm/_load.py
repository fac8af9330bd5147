"""microcosm.load: the result files of any run as a Run."""

import re
from pathlib import Path

from ._result import Run
from ._tables import events_frame, gene_label, seed_in_log, series_frame, spectra_frame

_SPECTRA_FILE = re.compile(r"^spectra\.pop(\d+)\.txt$")
# The library names genes after their substrate (N0, S1; PS0 for production), "Immune 0" and
# "Virus 0"; a copied production gene gains another leading P, and a transferred gene is named
# "Type <kind>, sub <number> ...".
_GENE_NAME = re.compile(r"^P*?(PS|N|S|Immune |Virus )(\d+)$")
_TRANSFERRED_GENE = re.compile(r"^P*Type ([0-4]), sub (\d+)\b")
_GENE_KINDS = {"N": 0, "S": 1, "PS": 2, "Immune ": 3, "Virus ": 4}
_ITERATION_LINE = re.compile(r"^Iter (\d+)\t(.*)$")


def load(folder):
    """Reads the result files in `folder` (of the runner, the Java front end or run()).

    The files hold 6 significant digits. dump.substr.txt has no line for the state after the
    declarations, so row 0 of ns and ss is NaN; when the file holds the lines of earlier runs
    of the same process (the Java front end), only the last ones, those of this run, are read.
    """
    folder = Path(folder).resolve()
    if not (folder / "popSize.txt").is_file():
        raise FileNotFoundError(f"{str(folder)!r} holds no popSize.txt: not a microcosm result "
                                "folder")
    sizes = [_numbers(line.split("\t")) for line in _lines(folder / "popSize.txt")]
    ns, ss = _substrates(_lines(folder / "dump.substr.txt"), len(sizes))
    log = _text(folder / "log.txt")
    return Run(
        sizes=series_frame(sizes, "P"),
        ns=series_frame(ns, "NS"),
        ss=series_frame(ss, "SS"),
        events=events_frame(_lines(folder / "events.txt")),
        spectra=_spectra(folder),
        codes=_text(folder / "popCodes.txt"),
        log=log,
        seed=seed_in_log(log),
        workdir=folder,
    )


def _text(path):
    return path.read_text(errors="replace") if path.is_file() else ""


def _lines(path):
    """The lines of a file; a line may be empty (a size line of a run without populations)."""
    text = _text(path)
    return text.removesuffix("\n").split("\n") if text else []


def _numbers(fields):
    return [float(field) for field in fields if field.strip()]


def _substrates(lines, time_points):
    """Row 0 (before the first iteration) is not in the file: it stays empty."""
    lines = lines[max(len(lines) - (time_points - 1), 0):] if time_points > 0 else []
    ns, ss = [[]], [[]]
    for line in lines:
        fields = line.split("\t")
        if "NS" not in fields or "SS" not in fields:
            raise ValueError(f"dump.substr.txt: a line without its NS and SS labels: {line!r}")
        split = fields.index("SS")
        ns.append(_numbers(fields[fields.index("NS") + 1:split]))
        ss.append(_numbers(fields[split + 1:]))
    return (ns, ss) if time_points > 0 else ([], [])


def _spectra(folder):
    columns = ([], [], [], [], [])
    files = sorted((int(m.group(1)), p) for p in folder.iterdir()
                   if (m := _SPECTRA_FILE.match(p.name)))
    for population, path in files:
        for iteration, gene_map in _gene_maps(_lines(path)):
            for gene, allele, frequency in _alleles(gene_map):
                for column, value in zip(columns, (iteration, population, gene, allele,
                                                   frequency)):
                    column.append(value)
    return spectra_frame(*columns)


def _gene_maps(lines):
    """(iteration, gene map text) per line; the map without an Iter prefix is time point 0."""
    for line in lines:
        match = _ITERATION_LINE.match(line)
        if match:
            yield int(match.group(1)), match.group(2)
        elif line.endswith(":") or ":\t" in line:
            yield 0, line


def _alleles(gene_map):
    for part in gene_map.split("\t# ")[1:]:
        name, *pairs = part.split("\t")
        gene = _gene_label_of(name)
        for pair in pairs:
            allele, frequency = pair.strip("()").split(", ")
            yield gene, float(allele), float(frequency)


def _gene_label_of(name):
    match = _GENE_NAME.match(name)
    if match is not None:
        return gene_label(_GENE_KINDS[match.group(1)], int(match.group(2)))
    match = _TRANSFERRED_GENE.match(name)
    if match is not None:
        return gene_label(int(match.group(1)), int(match.group(2)))
    return name

