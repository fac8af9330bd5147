"""The cost of a population: prints the time a population's creation adds to a run and the cost
per genotype-iteration of many populations for few iterations against few populations for many,
each beside its goal, measured on the runner as a whole process and, when given the benchmarks of
the same build, by BM_PopulationCreation and BM_ManyPopulationsRun. The runs are interleaved and
repeated; every figure comes from median times. Wall times are given first, processor times
(user and system, page faults included) in brackets: on a loaded machine the latter say more.

usage: creation.py RUNNER [BENCHMARKS] [REPETITIONS]   (default 5 repetitions)
  RUNNER      the microcosm executable of a Release build
  BENCHMARKS  microcosm_benchmarks of the same build
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import many_populations  # noqa: E402

GENOTYPES = 100  # per population of many_populations.py
# (populations, iterations): the creation slope, 1 iteration without spectra files ...
CREATION = [(200, 1), (2000, 1)]
# ... and equal genotype-iterations with every result file: few populations, then many.
SHARES = [(100, 2000), (1000, 200)]


def verdict(value, goal, unit):
    return "goal <= %g%s: %s" % (goal, unit, "met" if value <= goal else "NOT met")


# Wall time and processor time of one run, in seconds.
def timed_run(runner, script, folder, options):
    start = time.perf_counter()
    process = subprocess.Popen([runner, "--threads", "1", *options, "-C", folder, script],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed on %s" % (runner, script))
    shutil.rmtree(folder)
    return elapsed, usage.ru_utime + usage.ru_stime


# Per case, the median wall time and the median processor time of `repetitions` runs.
def median_times(runner, scratch, cases, options, repetitions):
    scripts = {}
    for count, iterations in cases:
        scripts[count, iterations] = os.path.join(scratch, "p%d_i%d.txt" % (count, iterations))
        with open(scripts[count, iterations], "w") as out:
            out.write(many_populations.script(count, iterations))
    times = {case: [] for case in cases}
    for _ in range(repetitions):
        for case in cases:
            times[case].append(timed_run(runner, scripts[case], os.path.join(scratch, "run"),
                                         options))
    return {case: tuple(statistics.median(kind) for kind in zip(*runs))
            for case, runs in times.items()}


def per_population_slope(time_of):
    (few, _), (many, _) = CREATION
    return (time_of(CREATION[1]) - time_of(CREATION[0])) / (many - few)


def share_ratio(time_of):
    per_item = [time_of(case) / (case[0] * case[1]) for case in SHARES]
    return per_item[1] / per_item[0]


def runner_figures(runner, repetitions):
    with tempfile.TemporaryDirectory() as scratch:
        times = median_times(runner, scratch, CREATION, ["--no-spectra"], repetitions)
        times.update(median_times(runner, scratch, SHARES, [], repetitions))
    print("Runner as a whole process, one thread, median of %d interleaved runs:" % repetitions)
    slopes = [per_population_slope(lambda case: times[case][k]) * 1e6 for k in (0, 1)]
    print("  population created (%d vs %d populations, 1 iteration, --no-spectra): %.1f us "
          "(%.1f us)  (%s)" % (CREATION[1][0], CREATION[0][0], slopes[0], slopes[1],
                              verdict(slopes[0], 10, " us")))
    ratios = [share_ratio(lambda case: times[case][k]) for k in (0, 1)]
    print("  %dx%d / %dx%d per genotype-iteration, every result file: %.2fx (%.2fx)  (%s)"
          % (SHARES[1] + SHARES[0] + tuple(ratios) + (verdict(ratios[0], 1.2, "x"),)))
    for case in CREATION + SHARES:
        print("    %4d populations x %4d iterations: %.3f s (%.3f s)" % (case + times[case]))


def benchmark_medians(benchmarks, repetitions):
    with tempfile.TemporaryDirectory() as scratch:
        results = os.path.join(scratch, "results.json")
        subprocess.run([benchmarks, "--benchmark_filter=BM_PopulationCreation|BM_ManyPopulations",
                        "--benchmark_repetitions=%d" % repetitions,
                        "--benchmark_report_aggregates_only=true",
                        "--benchmark_out=" + results, "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(results) as out:
            entries = json.load(out)["benchmarks"]
    # Times in the unit of each benchmark: wall, then processor.
    return {b["run_name"]: (b["real_time"], b["cpu_time"]) for b in entries
            if b.get("aggregate_name") == "median"}


def benchmark_figures(benchmarks, repetitions):
    medians = benchmark_medians(benchmarks, repetitions)
    print("Benchmarks, median of %d:" % repetitions)
    creation = "BM_PopulationCreation/%d/real_time"
    for count, _ in CREATION:
        wall, cpu = (t / count for t in medians[creation % count])  # microseconds
        print("  BM_PopulationCreation, %d populations: %.1f us (%.1f us) per population  (%s)"
              % (count, wall, cpu, verdict(wall, 10, " us")))
    run = "BM_ManyPopulationsRun/%d/%d/real_time"
    ratios = [share_ratio(lambda case: medians[run % case][k]) for k in (0, 1)]
    print("  BM_ManyPopulationsRun %dx%d / %dx%d per genotype-iteration: %.2fx (%.2fx)  (%s)"
          % (SHARES[1] + SHARES[0] + tuple(ratios) + (verdict(ratios[0], 1.2, "x"),)))
    same = "BM_ManyPopulations/%d/real_time"
    ratio = (medians[same % 1000][0] / 1000) / (medians[same % 100][0] / 100)
    print("  BM_ManyPopulations 1000 / 100 populations, 200 iterations each: %.2fx "
          "(leaves the populations' fixed costs out)" % ratio)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip())
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    runner_figures(sys.argv[1], repetitions)
    if len(sys.argv) > 2:
        benchmark_figures(sys.argv[2], repetitions)


if __name__ == "__main__":
    main()
