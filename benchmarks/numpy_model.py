"""The benchmark community of liebig_community.txt written as a user would write it with numpy:
LIEBIG populations of two N genes, each genotype's growth computed at once for every population
and genotype in float64. It is the anchor the runner's speed is measured against.

usage: numpy_model.py SCRIPT [--no-spectra] [--save FOLDER] [--compare popSize.txt]
Prints the model's time in seconds; with --save, writes the sizes as text (FOLDER/sizes.txt, one
line per iteration, as popSize.txt) and, with spectra, the allele shares as FOLDER/shares.npy;
with --compare, also the largest relative difference from the runner's population sizes (sizes
below 1e3 cells are compared as absolute differences).
"""
import os
import re
import sys
import time

import numpy as np

# The model's constants, as the runner has them.
VOLUME_CONSUMED = float(np.float32(5.4e-12))  # volume a cell scans per iteration
NS_CAPACITY = 5e7  # substrate molecules a cell holds
EPSILON = float(np.float32(1e-10))
AVOGADRO = 6.02e23
MILLI = float(np.float32(0.001))
DEGRADATION = 0.001  # the part of a captured stock left after an iteration
MIN_SIZE = 10.0


def numbers(text):
    return [float(value) for value in text.split(",")]


class Community:
    """What the script declares: vessel, substrates and populations of two N genes each."""

    def __init__(self, path):
        text = open(path).read()
        declarations = text.split("DECLARE", 1)[1]
        field = lambda key: re.search(r"^%s = (.+)$" % key, declarations, re.M).group(1)
        self.volume = float(field("VOLUME"))
        self.flow = float(np.float32(field("FLOW")))
        self.concentrations = np.array(numbers(field("SUBSTRATES_NS")))
        self.inflow = np.array(numbers(field("COMSUB")))
        self.iterations = int(re.search(r"^ITERATE = (\d+)", text, re.M).group(1))
        populations = re.findall(r"^POPULATION = \d+\n(.*?)^END POP", declarations, re.M | re.S)
        self.sizes = np.array([float(re.search(r"^SIZE = (.+)$", p, re.M).group(1))
                               for p in populations])
        self.death = np.array([float(np.float32(re.search(r"^K_DEATH = (.+)$", p, re.M).group(1)))
                               for p in populations])
        genes = [re.findall(r"^GENE_N = (\d+); allele_values: ([^;]+); allele_concentrations: (.+)$",
                            p, re.M) for p in populations]
        # substrate[p, g], values[p, g, a], shares[p, g, a]
        self.substrates = np.array([[int(g[0]) - 1 for g in pop] for pop in genes])
        self.values = np.array([[numbers(g[1]) for g in pop] for pop in genes])
        shares = np.array([[numbers(g[2]) for g in pop] for pop in genes])
        self.shares = shares / shares.sum(axis=2, keepdims=True)


def run(community, spectra):
    c = community
    count = len(c.sizes)
    rows = np.arange(count)[:, None]
    uses = np.zeros((count, len(c.concentrations)))
    uses[rows, c.substrates] = 1.0
    molecules = c.volume * MILLI * AVOGADRO  # per unit of concentration
    sizes = c.sizes.copy()
    shares = c.shares.copy()
    concentrations = c.concentrations.copy()
    captured = np.zeros_like(uses)
    hill_k = c.values + 4.0
    size_log = np.empty((c.iterations + 1, count))
    size_log[0] = sizes
    share_log = np.empty((c.iterations + 1,) + shares.shape) if spectra else None
    if spectra:
        share_log[0] = shares
    for t in range(1, c.iterations + 1):
        # Every population scans a volume in proportion to its size; the scanned volumes shrink
        # alike when substrate 0's scanners ask for more than the vessel holds.
        requests = VOLUME_CONSUMED * sizes[:, None] * uses
        scanned = requests[:, 0].sum()
        ratio = c.volume / scanned if scanned > 0 and scanned >= c.volume - EPSILON else 1.0
        offers = np.where(requests >= EPSILON, concentrations * requests * ratio * MILLI * AVOGADRO, 0)
        taken = np.minimum(offers, sizes[:, None] * NS_CAPACITY - captured)
        taken = np.where(requests >= EPSILON, taken, 0)
        captured += taken
        given = taken.sum(axis=0)
        concentrations = np.where(given > concentrations * molecules + EPSILON, 0.0,
                                  concentrations - given / molecules)
        # Growth of every genotype: the product of the two genes' Hill responses.
        alive = sizes >= MIN_SIZE
        intake = captured[rows, c.substrates] / NS_CAPACITY / np.where(alive, sizes, 1)[:, None]
        x = intake[:, :, None]
        terms = (x / 5.0) / (x / hill_k + 1)
        genotypes = sizes[:, None, None] * shares[:, 0, :, None] * shares[:, 1, None, :]
        limitation = terms[:, 0, :, None] * terms[:, 1, None, :]
        grown = genotypes * limitation + genotypes
        result = grown * (1 - c.flow) - genotypes * (sizes * c.death)[:, None, None]
        result = np.where((genotypes >= MIN_SIZE) & (result >= MIN_SIZE), result, 0.0)
        new_sizes = result.sum(axis=(1, 2))
        keep = alive & (new_sizes >= MIN_SIZE)
        divisor = np.where(keep, new_sizes, 1)[:, None]
        shares[:, 0] = np.where(keep[:, None], result.sum(axis=2) / divisor, shares[:, 0])
        shares[:, 1] = np.where(keep[:, None], result.sum(axis=1) / divisor, shares[:, 1])
        sizes = np.where(alive, new_sizes, sizes)
        captured *= DEGRADATION
        concentrations = concentrations + (c.inflow - concentrations) * c.flow
        size_log[t] = sizes
        if spectra:
            share_log[t] = shares
    return size_log, share_log


def largest_difference(model, runner_file):
    runner = np.loadtxt(runner_file)
    scale = np.maximum(np.abs(runner), 1e3)
    return float(np.max(np.abs(model - runner) / scale))


def save(folder, sizes, shares):
    """The results as a user would keep them: the sizes as text, the shares in numpy's own
    binary format (the cheapest way to keep them)."""
    os.makedirs(folder, exist_ok=True)
    np.savetxt(os.path.join(folder, "sizes.txt"), sizes, fmt="%g", delimiter="\t")
    if shares is not None:
        np.save(os.path.join(folder, "shares.npy"), shares)


def option_value(name):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else None


def main():
    community = Community(sys.argv[1])
    spectra = "--no-spectra" not in sys.argv
    start = time.perf_counter()
    sizes, shares = run(community, spectra)
    elapsed = time.perf_counter() - start
    print("%.6f" % elapsed)
    if option_value("--save"):
        save(option_value("--save"), sizes, shares)
    if "--compare" in sys.argv:
        print("largest relative difference: %.3g"
              % largest_difference(sizes, option_value("--compare")))


if __name__ == "__main__":
    main()
