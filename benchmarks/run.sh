#!/usr/bin/env bash
# Builds the benchmarks in Release (build-release/), runs them and prints every comparison as a
# ratio measured within this one run, then the runner's resident memory after few and after many
# iterations of the large community, then the runner against the numpy model of the benchmark
# community (benchmarks/anchor.py).
#   benchmarks/run.sh [--quick] [MANY_ITERATIONS]   (default 100000; --quick: shorter timings)
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/setup.sh"

min_time=0.5
if [ "${1:-}" = --quick ]; then
  min_time=0.05
  shift
fi
many=${1:-100000}
few=1000

dir="$ROOT/build-release"
cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DMICROCOSM_BUILD_BENCHMARKS=ON \
  -DMICROCOSM_BUILD_TESTS=OFF -DMICROCOSM_BUILD_JNI=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target microcosm_benchmarks microcosm-cli >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
echo "Running the benchmarks (a few minutes)..."
"$dir/benchmarks/microcosm_benchmarks" --benchmark_min_time="$min_time" \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_out="$scratch/results.json" --benchmark_out_format=json >/dev/null 2>&1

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
echo "Measuring the runner's memory after $few and $many iterations..."
rss_few=$(resident_kb "$few")
rss_many=$(resident_kb "$many")

/usr/bin/python3 "$ROOT/benchmarks/ratios.py" "$scratch/results.json" "$few" "$rss_few" \
  "$many" "$rss_many"
echo "Timing the runner against the numpy model of benchmarks/liebig_community.txt..."
(cd "$ROOT/benchmarks" && /usr/bin/python3 anchor.py "$dir/tools/microcosm")
