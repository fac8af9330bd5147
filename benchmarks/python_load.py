"""Loading a run's result folder with all its tables against computing the run, in one process:
    PYTHONPATH=build/python /usr/bin/python3 benchmarks/python_load.py [SCRIPT] [REPEATS]
Prints the best of REPEATS for each and their ratio (below 1: loading is faster)."""

import sys
import tempfile
import time
from pathlib import Path

import microcosm

TABLES = ("sizes", "ns", "ss", "populations", "events", "event_texts", "spectra")


def best_of(repeats, action):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return min(times)


def load_everything(folder):
    run = microcosm.load(folder)
    for table in TABLES:
        getattr(run, table)


def main():
    root = Path(__file__).resolve().parents[1]
    script = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "examples" / "stochastic_evolution.txt"
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as folder:
        computing = best_of(repeats, lambda: microcosm.run(script, workdir=folder, seed=1))
        loading = best_of(repeats, lambda: load_everything(folder))
    print(f"{script.name}: compute {computing * 1000:.1f} ms, load with every table "
          f"{loading * 1000:.1f} ms, load/compute {loading / computing:.2f}")


if __name__ == "__main__":
    main()
