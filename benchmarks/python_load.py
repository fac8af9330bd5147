"""Loading result folders with all their tables against computing the runs, in one process:
    PYTHONPATH=build/python /usr/bin/python3 benchmarks/python_load.py [SCRIPT] [REPEATS]
    PYTHONPATH=build/python /usr/bin/python3 benchmarks/python_load.py --sweep RUNS [SCRIPT]
The first form prints the best of REPEATS for one run computed by run() and loaded by load();
the second runs a sweep of RUNS replicates (seeds 1 to RUNS) with build/tools/microcosm-sweep,
one run at a time, and loads the sweep and every table of every run. Each prints the ratio of
loading to computing (below 1: loading is faster)."""

import subprocess
import sys
import tempfile
import time
import warnings
from pathlib import Path

import microcosm

TABLES = ("sizes", "ns", "ss", "populations", "events", "event_texts", "spectra")
ROOT = Path(__file__).resolve().parents[1]
EXAMPLE = ROOT / "examples" / "stochastic_evolution.txt"


def best_of(repeats, *actions):
    """The best time of each action, the actions taken in turn so that each meets the same
    load of a shared machine."""
    times = [[] for _ in actions]
    for _ in range(repeats):
        for action, taken in zip(actions, times):
            start = time.perf_counter()
            action()
            taken.append(time.perf_counter() - start)
    return [min(taken) for taken in times]


def load_everything(run):
    for table in TABLES:
        getattr(run, table)


def one_run(script, repeats):
    with tempfile.TemporaryDirectory() as folder:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", microcosm.MicrocosmWarning)
            computing, loading = best_of(
                repeats, lambda: microcosm.run(script, workdir=folder, seed=1),
                lambda: load_everything(microcosm.load(folder)))
    print(f"{script.name}: compute {computing * 1000:.1f} ms, load with every table "
          f"{loading * 1000:.1f} ms, load/compute {loading / computing:.2f}")


def load_sweep_runs(folder):
    sweep = microcosm.load_sweep(folder)
    for row in sweep.summary.itertuples():
        load_everything(sweep.run(row.variant, row.seed))
    return sweep


def sweep_runs(script, runs):
    sweep_program = ROOT / "build" / "tools" / "microcosm-sweep"
    with tempfile.TemporaryDirectory() as folder:
        start = time.perf_counter()
        subprocess.run([str(sweep_program), str(script), "--replicates", str(runs), "-j", "1",
                        "--allow-warnings", "-o", folder + "/sweep"], check=True,
                       capture_output=True)
        wall = time.perf_counter() - start
        start = time.perf_counter()
        sweep = load_sweep_runs(folder + "/sweep")
        loading = time.perf_counter() - start
    computing = float(sweep.summary["seconds"].sum())
    print(f"{script.name}, sweep of {runs} runs: compute {computing:.2f} s (sum of the runs; "
          f"sweep wall time {wall:.2f} s), load the sweep and every table of every run "
          f"{loading:.2f} s, load/compute {loading / computing:.2f}")


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--sweep":
        sweep_runs(Path(sys.argv[3]) if len(sys.argv) > 3 else EXAMPLE, int(sys.argv[2]))
        return
    script = Path(sys.argv[1]) if len(sys.argv) > 1 else EXAMPLE
    one_run(script, int(sys.argv[2]) if len(sys.argv) > 2 else 5)


if __name__ == "__main__":
    main()
