#!/usr/bin/env bash
# Builds the benchmarks in Release (build-release/), measures everything once and prints every
# goal from this one run, a group at a time, each as "label: value (goal >= G, met)": ratios of
# two timings taken in the same run, the runner's resident memory after few and after many
# iterations of the large community, and the runner against the numpy model of the benchmark
# community (benchmarks/anchor.py, whole processes).
#   benchmarks/run.sh [--quick] [MANY_ITERATIONS]
# (MANY_ITERATIONS: of the memory check, default 100000; --quick: shorter timings, 20000
# iterations there and 3 repetitions of the anchor, a few minutes in all)
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/setup.sh"

min_time=0.5
anchor_repetitions=5
creation_repetitions=5
many_default=100000
if [ "${1:-}" = --quick ]; then
  min_time=0.05
  anchor_repetitions=3
  creation_repetitions=3
  many_default=20000
  shift
fi
many=${1:-$many_default}
few=1000

dir="$ROOT/build-release"
cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DMICROCOSM_BUILD_BENCHMARKS=ON \
  -DMICROCOSM_BUILD_TESTS=OFF -DMICROCOSM_BUILD_JNI=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target microcosm_benchmarks microcosm-cli >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
results="$scratch/results.json"

# Resident memory (KB) of the runner on the large community after $1 iterations.
resident_kb() {
  local run="$scratch/run$1"
  mkdir -p "$run"
  sed '/^END DECLARE/q' "$ROOT/tests/data/large_community.txt" >"$run/script.txt"
  echo "ITERATE = $1" >>"$run/script.txt"
  /usr/bin/time -f %M -o "$run/rss" "$dir/tools/microcosm" --threads 1 -C "$run" \
    "$run/script.txt" >/dev/null 2>&1
  cat "$run/rss"
  rm -rf "$run"
}

measure() {
  echo "Running the benchmarks..."
  "$dir/benchmarks/microcosm_benchmarks" --benchmark_min_time="$min_time" \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results" --benchmark_out_format=json >/dev/null 2>&1
  echo "Measuring the runner's memory after $few and $many iterations..."
  rss_few=$(resident_kb "$few")
  rss_many=$(resident_kb "$many")
  echo "Timing the runner against the numpy model of benchmarks/liebig_community.txt..."
  anchor=$(cd "$ROOT/benchmarks" &&
    /usr/bin/python3 anchor.py "$dir/tools/microcosm" "" "$anchor_repetitions")
  echo "Timing the runner on 1 and 2 threads, with and without a busy core..."
  thread_runs=$(/usr/bin/python3 "$ROOT/benchmarks/threads.py" "$dir/tools/microcosm")
  echo "Timing runs of many populations..."
  creation=$(/usr/bin/python3 "$ROOT/benchmarks/creation.py" "$dir/tools/microcosm" \
    "$dir/benchmarks/microcosm_benchmarks" "$creation_repetitions")
}

ratios() { /usr/bin/python3 "$ROOT/benchmarks/ratios.py" "$@"; }

# One function per group of goals, printed in this order.
goals_growth_step() { ratios "$results" growth-step; }
goals_growth_per_genotype() { ratios "$results" per-genotype; }
goals_threads() {
  ratios "$results" threads
  echo "$thread_runs"
}
goals_creation() { echo "$creation"; }
goals_number_text() { ratios "$results" number-text; }
goals_many_populations() { ratios "$results" many-populations; }
goals_checkpoint() { ratios "$results" checkpoint; }
goals_times() { ratios "$results" times; }
goals_memory() { ratios memory "$few" "$rss_few" "$many" "$rss_many"; }
goals_anchor() { echo "$anchor"; }

measure
echo
echo "Every goal, from this run:"
goals_growth_step
goals_growth_per_genotype
goals_threads
goals_creation
goals_number_text
goals_many_populations
goals_checkpoint
goals_times
goals_memory
goals_anchor
