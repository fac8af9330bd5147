"""Times the runner on benchmarks/threads_community.txt (8 populations of 1,296 genotypes) with
--threads 1, --threads 2 and the default (every core), on idle cores and with one core kept busy
by another process, for 3,000 and for 300 iterations, and prints each ratio to --threads 1 with
its goal. The runs compared are interleaved and each time is the median of several; only the
ratios mean something on a shared machine. With the benchmark program, the growth step of the
same community on two threads and on one follows (BM_CommunityGrowth).

usage: threads.py RUNNER [BENCHMARKS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
COMMUNITY = os.path.join(HERE, "threads_community.txt")
# Repetitions per thread setting: the short runs vary more.
REPETITIONS = {3000: 7, 300: 21}
BUSY_GOAL = 1.10
IDLE_GOAL = 1.8


def write_script(folder, iterations):
    path = os.path.join(folder, "script%d.txt" % iterations)
    with open(COMMUNITY) as source, open(path, "w") as script:
        script.write(source.read())
        script.write("\nITERATE = %d\n" % iterations)
    return path


def run_seconds(runner, script, threads, folder):
    out = os.path.join(folder, "run")
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
    start = time.perf_counter()
    subprocess.run([runner, "--threads", str(threads), "-C", out, script], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def medians(runner, script, folder, repetitions):
    """Median seconds per --threads value, the values interleaved."""
    times = {threads: [] for threads in (1, 2, 0)}
    for _ in range(repetitions):
        for threads in times:
            times[threads].append(run_seconds(runner, script, threads, folder))
    return {threads: statistics.median(seconds) for threads, seconds in times.items()}


class BusyCore:
    """Another process that keeps one core busy while the block runs."""

    def __enter__(self):
        self.process = subprocess.Popen(["yes"], stdout=subprocess.DEVNULL)
        time.sleep(0.5)
        return self

    def __exit__(self, *exc):
        self.process.kill()
        self.process.wait()


def verdict(ratio, goal, higher_is_better):
    met = ratio >= goal if higher_is_better else ratio <= goal
    return "(goal %s %.2fx: %s)" % (">=" if higher_is_better else "<=", goal,
                                    "met" if met else "NOT met")


def report_runs(runner, folder):
    for busy in (True, False):
        for iterations in (3000, 300):
            script = write_script(folder, iterations)
            if busy:
                with BusyCore():
                    times = medians(runner, script, folder, REPETITIONS[iterations])
            else:
                times = medians(runner, script, folder, REPETITIONS[iterations])
            condition = "one core busy" if busy else "no other process of ours"
            for threads, label in ((2, "--threads 2"), (0, "default    ")):
                ratio = times[threads] / times[1]
                line = "%s / --threads 1, %s, %d iterations: %.2fx" % (label, condition,
                                                                      iterations, ratio)
                if busy:
                    line += " " + verdict(ratio, BUSY_GOAL, False)
                else:
                    line += " (%.2fx faster)" % (1 / ratio)
                print(line, flush=True)


def report_growth_step(benchmarks, folder):
    results = os.path.join(folder, "growth.json")
    subprocess.run([benchmarks, "--benchmark_filter=BM_CommunityGrowth/[12]/",
                    "--benchmark_repetitions=7", "--benchmark_report_aggregates_only=true",
                    "--benchmark_out=" + results, "--benchmark_out_format=json"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    import json
    with open(results) as source:
        rows = json.load(source)["benchmarks"]
    median = {row["run_name"]: row["real_time"] for row in rows
              if row.get("aggregate_name") == "median"}
    ratio = median["BM_CommunityGrowth/1/real_time"] / median["BM_CommunityGrowth/2/real_time"]
    print("growth step, 8 x 1296 genotypes, --threads 1 / --threads 2, no other process of "
          "ours: %.2fx %s" % (ratio, verdict(ratio, IDLE_GOAL, True)))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    folder = tempfile.mkdtemp()
    try:
        report_runs(sys.argv[1], folder)
        if len(sys.argv) == 3:
            report_growth_step(sys.argv[2], folder)
    finally:
        shutil.rmtree(folder)
    print("(The machine's other work counts as busy cores too: `uptime` now says %s)"
          % open("/proc/loadavg").read().split()[:3])


if __name__ == "__main__":
    main()
