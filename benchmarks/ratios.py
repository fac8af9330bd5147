"""Prints one group of goals from a Google Benchmark JSON file (ratios of median real times) or
from the runner's memory measurements: each goal as "label: value (goal >= G, met)".

usage: ratios.py RESULTS.json growth-step|per-genotype|threads|number-text|many-populations|
                             checkpoint|times
       ratios.py memory FEW RSS_FEW_KB MANY RSS_MANY_KB
"""
import json
import sys

TIMES = "\u00d7"


def medians(path):
    with open(path) as results:
        benchmarks = json.load(results)["benchmarks"]
    return {b["run_name"]: b["real_time"] for b in benchmarks if b.get("aggregate_name") == "median"}


def goal(label, value, target=None, unit=TIMES, lower_is_better=False):
    """One line: the value, and the goal with whether it is met when there is one."""
    text = "  %-52s %7.2f%s" % (label + ":", value, unit)
    if target is not None:
        met = value <= target if lower_is_better else value >= target
        text += " (goal %s %g%s, %s)" % ("\u2264" if lower_is_better else "\u2265", target,
                                         unit.strip(), "met" if met else "NOT met")
    print(text)


def growth_step(times):
    print("Growth step, per-genotype increaser calls / per-allele terms (higher is better):")
    steps = sorted({name.rsplit("/", 1)[0] for name in times if name.startswith("GrowthStep/")})
    for step in steps:
        ratio = times[step + "/per_genotype"] / times[step + "/allele_terms"]
        target = 8 if step == "GrowthStep/LIEBIG/large" else (1 if step.endswith("/small") else None)
        goal(step.replace("GrowthStep/", ""), ratio, target)


def threads(times):
    print("One thread / two threads (higher is better):")
    growth = "BM_CommunityGrowth/%d/real_time"
    goal("growth of 8 populations of 1296 genotypes", times[growth % 1] / times[growth % 2], 1.8)
    goal("the same, every core (the default)", times[growth % 1] / times[growth % 0])
    run = "BM_CommunityRun/%d/real_time"
    goal("100 iterations of the large community", times[run % 1] / times[run % 2])
    large = "BM_LargePopulationGrowth/%d/real_time"
    goal("growth of one population of 1e5 genotypes", times[large % 1] / times[large % 2], 1.8)


def number_text(times):
    print("Number text, to_chars behind a cache (the former way) / appendNumber (higher is better):")
    for values in ("shares", "sizes"):
        name = "BM_NumberText/%s/" % values
        goal("%%g text of %s" % values, times[name + "cached_to_chars"] / times[name + "appendNumber"],
             2)


def many_populations(times):
    print("Cost per genotype and iteration, 1000 populations / 100 (lower is better):")
    populations = "BM_ManyPopulations/%d/real_time"
    ratio = (times[populations % 1000] / 1000) / (times[populations % 100] / 100)
    goal("with every result file", ratio, 1.2, lower_is_better=True)


def checkpoint(times):
    print("Checkpoint of the large community / one of its iterations, 1 thread (lower is better):")
    run = times["BM_CommunityRun/1/real_time"]
    goal("writing one checkpoint", (times["BM_CommunityRunCheckpointed/real_time"] - run) / run)


def absolute_times(times):
    print("Absolute times (median):")
    goal("100 iterations of the large community, 1 thread", times["BM_CommunityRun/1/real_time"],
         unit=" ms")
    goal("parsing its declarations", times["BM_ScriptParsing"], unit=" us")


def growth_per_genotype(times):
    print("Growth step per genotype, one LIEBIG population of 1e5 genotypes, 1 thread:")
    per_genotype = times["BM_LargePopulationGrowth/1/real_time"] / 1e5
    goal("ns per genotype and iteration", per_genotype, 2, unit=" ns", lower_is_better=True)


def memory(few, rss_few, many, rss_many):
    print("Runner memory on the large community, %s KB after %s iterations, %s KB after %s:"
          % (rss_few, few, rss_many, many))
    goal("after %s / after %s iterations" % (many, few), float(rss_many) / float(rss_few), 1.5,
         lower_is_better=True)


GROUPS = {"growth-step": growth_step, "threads": threads, "number-text": number_text,
          "many-populations": many_populations, "checkpoint": checkpoint, "times": absolute_times,
          "per-genotype": growth_per_genotype}


def main():
    if sys.argv[1] == "memory":
        memory(*sys.argv[2:6])
    else:
        GROUPS[sys.argv[2]](medians(sys.argv[1]))


if __name__ == "__main__":
    main()
