"""The runner against the numpy model of the same community (numpy_model.py), like for like:
both sides are whole processes started afresh, the runner on one thread leaving its result files
written and closed as it always does, the model in a new /usr/bin/python3 that imports numpy, runs
and saves its results (numpy_model.py --save). With spectra and with --no-spectra (the model's
sizes-only mode), it prints the ratio numpy time / runner time measured two ways:
  whole process   one run of the script's FEW iterations on each side;
  per iteration   the slope (time(MANY) - time(FEW)) / (MANY - FEW) on each side, which leaves
                  out what either pays once (start, imports, loading, the last flushes).
The runs are interleaved and each time is the median of the repetitions; the goal is on wall-clock
time, and the same ratio on CPU time (user + system) follows in brackets, which the machine's other
load sways less. Also checks once that both give the same sizes.

usage: anchor.py RUNNER [SCRIPT] [REPETITIONS] [MANY]
       (defaults: liebig_community.txt and its 2000 iterations, 5, 20000)
"""
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import numpy_model

HERE = os.path.dirname(os.path.abspath(__file__))
GOAL = 10.0


def script_of(script, iterations, folder):
    """A copy of `script` whose ITERATE command runs `iterations` iterations."""
    with open(script) as source:
        text = source.read()
    path = os.path.join(folder, "iterate%d.txt" % iterations)
    with open(path, "w") as copy:
        copy.write(re.sub(r"^ITERATE = \d+$", "ITERATE = %d" % iterations, text, flags=re.M))
    return path


def seconds(command):
    """Wall-clock and CPU seconds of one run of `command`."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def runner_command(runner, script, folder, spectra):
    return [runner, "--threads", "1", "-C", folder] + ([] if spectra else ["--no-spectra"]) + [
        script]


def model_command(script, folder, spectra):
    return ["/usr/bin/python3", os.path.join(HERE, "numpy_model.py"), script, "--save", folder] + (
        [] if spectra else ["--no-spectra"])


def measure(runner, scripts, repetitions, scratch):
    """times[(clock, side, spectra, iterations)]: the median seconds on the wall clock (clock 0)
    and of CPU time (clock 1), the runs interleaved so that each side meets the same load of a
    shared machine."""
    runs = {}
    for repetition in range(repetitions):
        for spectra in (True, False):
            for iterations, script in scripts.items():
                for side in ("runner", "numpy"):
                    folder = os.path.join(scratch, "%s%d%d%d" % (side, iterations, spectra,
                                                                 repetition))
                    command = (runner_command(runner, script, folder, spectra) if side == "runner"
                               else model_command(script, folder, spectra))
                    runs.setdefault((side, spectra, iterations), []).append(seconds(command))
    return {(clock,) + key: statistics.median(run[clock] for run in values)
            for key, values in runs.items() for clock in (0, 1)}


def ratio_line(label, numpy_times, runner_times, unit, scale):
    """numpy_times, runner_times: (wall, CPU) seconds."""
    ratio = numpy_times[0] / runner_times[0]
    print("  numpy / runner, %-28s %5.1f\u00d7 (goal \u2265 %g\u00d7, %s)   [%.4g / %.4g %s;"
          " CPU time %.1f\u00d7]"
          % (label + ":", ratio, GOAL, "met" if ratio >= GOAL else "NOT met",
             scale * numpy_times[0], scale * runner_times[0], unit,
             numpy_times[1] / runner_times[1]))


def report(times, few, many):
    for spectra in (True, False):
        mode = "spectra" if spectra else "no spectra"
        ratio_line("whole process, %s" % mode,
                   [times[(clock, "numpy", spectra, few)] for clock in (0, 1)],
                   [times[(clock, "runner", spectra, few)] for clock in (0, 1)], "ms", 1e3)
    for spectra in (True, False):
        mode = "spectra" if spectra else "no spectra"
        slope = {side: [(times[(clock, side, spectra, many)] - times[(clock, side, spectra, few)])
                        / (many - few) for clock in (0, 1)] for side in ("numpy", "runner")}
        ratio_line("per iteration, %s" % mode, slope["numpy"], slope["runner"], "us", 1e6)


def main():
    runner = os.path.abspath(sys.argv[1])
    script = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2] else os.path.join(
        HERE, "liebig_community.txt")
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    many = int(sys.argv[4]) if len(sys.argv) > 4 else 20000
    few = numpy_model.Community(script).iterations
    with tempfile.TemporaryDirectory() as scratch:
        scripts = {few: script, many: script_of(script, many, scratch)}
        times = measure(runner, scripts, repetitions, scratch)
        sizes, _ = numpy_model.run(numpy_model.Community(script), False)
        difference = numpy_model.largest_difference(
            sizes, os.path.join(scratch, "runner%d10" % few, "popSize.txt"))
    print("The numpy model / the runner on %s, whole processes, median of %d (higher is better;"
          " per iteration: between %d and %d iterations):"
          % (os.path.basename(script), repetitions, few, many))
    report(times, few, many)
    print("  largest relative difference of the sizes: %.2g" % difference)


if __name__ == "__main__":
    main()
