"""The runner against the numpy model of the same community (numpy_model.py), with spectra and
with --no-spectra: the ratio numpy time / runner time, from runs interleaved in one go. The
runner's time is that of the whole process on one thread (start, run, result files); the model's
is its loop, in this process, numpy already imported. Also checks once that both give the same
sizes.

usage: anchor.py RUNNER [SCRIPT] [REPETITIONS]   (default: liebig_community.txt, 7)
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import numpy_model

HERE = os.path.dirname(os.path.abspath(__file__))


def run_runner(runner, script, folder, spectra):
    """Wall and CPU seconds of one run of the runner, writing into `folder`."""
    options = [] if spectra else ["--no-spectra"]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run([runner, "--threads", "1", "-C", folder] + options + [script], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def run_model(community, spectra):
    start, cpu = time.perf_counter(), time.process_time()
    numpy_model.run(community, spectra)
    return time.perf_counter() - start, time.process_time() - cpu


def main():
    runner = os.path.abspath(sys.argv[1])
    script = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2] else os.path.join(
        HERE, "liebig_community.txt")
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    community = numpy_model.Community(script)
    times = {}
    with tempfile.TemporaryDirectory() as scratch:
        for repetition in range(repetitions):
            for spectra in (True, False):
                folder = os.path.join(scratch, "run%d%d" % (repetition, spectra))
                times.setdefault(("runner", spectra), []).append(
                    run_runner(runner, script, folder, spectra))
                times.setdefault(("numpy", spectra), []).append(run_model(community, spectra))
        sizes, _ = numpy_model.run(community, False)
        difference = numpy_model.largest_difference(sizes, os.path.join(folder, "popSize.txt"))
    print("The numpy model / the runner on %s (median of %d, higher is better):"
          % (os.path.basename(script), repetitions))
    for spectra in (True, False):
        label = "with spectra" if spectra else "--no-spectra"
        runner_wall, runner_cpu = (statistics.median(t[i] for t in times[("runner", spectra)])
                                   for i in (0, 1))
        model_wall, model_cpu = (statistics.median(t[i] for t in times[("numpy", spectra)])
                                 for i in (0, 1))
        ratio = model_wall / runner_wall
        print("  %-13s %6.1f ms / %6.1f ms = %5.2fx (goal >= 10: %s); CPU time %6.1f ms / %6.1f ms"
              " = %5.2fx" % (label, 1e3 * model_wall, 1e3 * runner_wall, ratio,
                             "met" if ratio >= 10 else "NOT met", 1e3 * model_cpu,
                             1e3 * runner_cpu, model_cpu / runner_cpu))
    print("  largest relative difference of the sizes: %.2g" % difference)


if __name__ == "__main__":
    main()
