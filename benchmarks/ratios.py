"""Prints the comparisons of a Google Benchmark JSON file as ratios of median real times,
then the memory check of the runner.

usage: ratios.py RESULTS.json FEW RSS_FEW_KB MANY RSS_MANY_KB
"""
import json
import sys


def medians(path):
    with open(path) as results:
        benchmarks = json.load(results)["benchmarks"]
    return {b["run_name"]: b["real_time"] for b in benchmarks if b.get("aggregate_name") == "median"}


def row(label, ratio, goal=None):
    verdict = "" if goal is None else ("  (goal >= %g: %s)" % (goal, "met" if ratio >= goal else "NOT met"))
    print("  %-44s %7.2fx%s" % (label, ratio, verdict))


def main():
    times = medians(sys.argv[1])
    few, rss_few, many, rss_many = sys.argv[2:6]

    print("Growth step, per-genotype increaser calls / per-allele terms (higher is better):")
    steps = sorted({name.rsplit("/", 1)[0] for name in times if name.startswith("GrowthStep/")})
    for step in steps:
        ratio = times[step + "/per_genotype"] / times[step + "/allele_terms"]
        goal = 8 if step == "GrowthStep/LIEBIG/large" else (1 if step.endswith("/small") else None)
        row(step.replace("GrowthStep/", ""), ratio, goal)

    print("One thread / two threads (higher is better):")
    growth = "BM_CommunityGrowth/%d/real_time"
    row("growth of 8 populations of 1296 genotypes", times[growth % 1] / times[growth % 2], 1.8)
    row("the same, every core (the default)", times[growth % 1] / times[growth % 0])
    run = "BM_CommunityRun/%d/real_time"
    row("100 iterations of the large community", times[run % 1] / times[run % 2])
    large = "BM_LargePopulationGrowth/%d/real_time"
    row("growth of one population of 1e5 genotypes", times[large % 1] / times[large % 2], 1.8)

    print("Number text, to_chars behind a cache (the former way) / appendNumber (higher is better):")
    for values in ("shares", "sizes"):
        name = "BM_NumberText/%s/" % values
        ratio = times[name + "cached_to_chars"] / times[name + "appendNumber"]
        row("%%g text of %s" % values, ratio, 2)

    print("Cost per genotype and iteration, 1000 populations / 100 (lower is better):")
    populations = "BM_ManyPopulations/%d/real_time"
    ratio = (times[populations % 1000] / 1000) / (times[populations % 100] / 100)
    print("  %-44s %7.2fx  (goal <= 1.2: %s)" % ("with every result file", ratio,
                                                 "met" if ratio <= 1.2 else "NOT met"))

    print("Checkpoint of the large community / one of its iterations, 1 thread (lower is better):")
    checkpointed = times["BM_CommunityRunCheckpointed/real_time"]
    per_iteration = times[run % 1] / 100
    row("writing one checkpoint", (checkpointed - times[run % 1]) / 100 / per_iteration)

    print("Absolute times (median):")
    print("  %-44s %9.3f ms" % ("100 iterations of the large community, 1 thread", times[run % 1]))
    print("  %-44s %9.1f us" % ("parsing its declarations", times["BM_ScriptParsing"]))
    per_genotype = times[large % 1] / 1e5
    print("  %-44s %9.2f ns  (goal <= 2: %s)" % ("growth per genotype, one population of 1e5",
                                                 per_genotype, "met" if per_genotype <= 2 else "NOT met"))

    ratio = float(rss_many) / float(rss_few)
    print("Runner memory on the large community:")
    print("  %s iterations: %s KB, %s iterations: %s KB" % (few, rss_few, many, rss_many))
    print("  %-44s %7.2fx  (goal <= 1.5: %s)" % ("ratio", ratio, "met" if ratio <= 1.5 else "NOT met"))


if __name__ == "__main__":
    main()
