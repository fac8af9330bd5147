"""Shared helpers of the Python package tests: the runner, the examples and result files."""

import os
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
RESULT_FILES = ("popSize.txt", "log.txt", "popCodes.txt", "events.txt", "dump.txt",
                "dump.substr.txt")


def example_scripts():
    return sorted(EXAMPLES.glob("*.txt"))


@pytest.fixture(scope="session")
def runner():
    """Runs a script with the command-line runner in a folder of its own."""
    program = os.environ.get("MICROCOSM_RUNNER")
    if not program:
        pytest.skip("MICROCOSM_RUNNER names no runner (CTest sets it)")

    def run_in(script, folder):
        folder.mkdir(parents=True, exist_ok=True)
        subprocess.run([program, "-C", str(folder), str(script)], check=True,
                       capture_output=True, timeout=600)
        return folder

    return run_in


def result_files(folder):
    """Name -> bytes of every result file of a run folder."""
    names = list(RESULT_FILES) + [p.name for p in folder.glob("spectra.pop*.txt")]
    return {name: (folder / name).read_bytes() for name in names if (folder / name).exists()}


def script_file(folder, lines, name="script.txt"):
    path = folder / name
    path.write_text("\n".join(lines) + "\n")
    return path


def community_lines(populations, alleles, iterations):
    """A script of `populations` populations on two sugars, each with two N genes of `alleles`
    alleles (alleles**2 genotypes to grow per population and iteration). A population is known
    by its genes, so each carries an immunity gene of its own number as well."""
    lines = ["DECLARE", "NONSPECIFIC = 2", "SPECIFIC = 1", "VOLUME = 1", "FLOW = 0.1",
             "SUBSTRATES_NS = 10, 5", "SUBSTRATES_SS = 0", "COMSUB = 10, 5", "RANDOM_SEED = 1"]
    share = ", ".join(f"{1 / alleles:.6f}" for _ in range(alleles))
    for k in range(populations):
        values = ", ".join(f"{0.3 + (k + 3 * a) % 17 / 10:.2f}" for a in range(alleles))
        lines += [f"POPULATION = {k + 1}", f"SIZE = {10 ** (6 + k % 3)}", "K_DEATH = 1e-13",
                  "INCREASER = LIEBIG",
                  f"GENE_N = 1; allele_values: {values}; allele_concentrations: {share}",
                  f"GENE_N = 2; allele_values: {values}; allele_concentrations: {share}",
                  f"GENE_I = {k + 1}; allele_values: 1.0; allele_concentrations: 1",
                  "END POP"]
    return lines + ["END DECLARE", f"ITERATE = {iterations}"]
