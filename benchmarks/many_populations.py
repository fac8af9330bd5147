"""Writes a runner script of COUNT LIEBIG populations of 100 genotypes for ITERATIONS iterations.

usage: many_populations.py COUNT ITERATIONS [OUTPUT]   (default output: standard output)

Each population has two N genes of 10 alleles on its own pair of the 31 nonspecific substrates and
one P gene on a specific substrate, so that every population has its own gene set; the flow is
low enough that every population lives through the run. Up to 1395 populations the script is the
one BM_ManyPopulations (RunBenchmark.cpp) runs.
"""
import sys

SUBSTRATES = 31
PAIRS = SUBSTRATES * (SUBSTRATES - 1) // 2


def script(count, iterations):
    products = max(3, -(-count // PAIRS))
    concentrations = " = " + ", ".join(["5"] * SUBSTRATES)
    lines = ["DECLARE", "NONSPECIFIC = %d" % SUBSTRATES, "SPECIFIC = %d" % products, "VOLUME = 1",
             "FLOW = 0.001", "RANDOM_SEED = 1",
             "SUBSTRATES_SS = " + ", ".join(["0"] * products),
             "SUBSTRATES_NS" + concentrations, "COMSUB" + concentrations]
    alleles = "allele_values: " + ", ".join(
        ["0.5"] + ["%f" % (0.5 + 0.15 * a) for a in range(1, 10)])
    shares = "allele_concentrations: " + ", ".join(["0.1"] * 10)
    made = 0
    for product in range(1, products + 1):
        for first in range(1, SUBSTRATES + 1):
            for second in range(first + 1, SUBSTRATES + 1):
                if made == count:
                    break
                made += 1
                lines += ["POPULATION = %d" % made, "SIZE = 1000000", "K_DEATH = 1e-13",
                          "INCREASER = LIEBIG",
                          "GENE_N = %d; %s; %s" % (first, alleles, shares),
                          "GENE_N = %d; %s; %s" % (second, alleles, shares),
                          "GENE_P = %d; allele_values: 1; allele_concentrations: 1" % product,
                          "END POP"]
    lines += ["END DECLARE", "ITERATE = %d" % iterations]
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.strip())
    count, iterations = int(sys.argv[1]), int(sys.argv[2])
    if count < 1 or iterations < 0:
        sys.exit("COUNT must be at least 1 and ITERATIONS at least 0")
    text = script(count, iterations)
    if len(sys.argv) == 4:
        with open(sys.argv[3], "w") as output:
            output.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
