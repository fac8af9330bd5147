#!/usr/bin/env bash
# Builds the runner and the benchmarks in Release (build-release/) and prints the cost of a
# population (benchmarks/creation.py): the time its creation adds to a run, and the cost per
# genotype-iteration of 1000 populations for 200 iterations against 100 for 2000, on the runner as
# a whole process and in the benchmarks, each beside its goal.
#   benchmarks/creation.sh [REPETITIONS]   (default 5)
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/setup.sh"

dir="$ROOT/build-release"
cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DMICROCOSM_BUILD_BENCHMARKS=ON \
  -DMICROCOSM_BUILD_TESTS=OFF -DMICROCOSM_BUILD_JNI=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target microcosm_benchmarks microcosm-cli >/dev/null
echo "Timing runs of many populations (a few minutes)..."
/usr/bin/python3 "$ROOT/benchmarks/creation.py" "$dir/tools/microcosm" \
  "$dir/benchmarks/microcosm_benchmarks" "${1:-5}"
