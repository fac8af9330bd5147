#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan + UBSan) into build-fuzz/ and runs each for SECONDS
# seconds, starting from a seed corpus made of the example and test scripts.
# Usage: fuzz/run.sh SECONDS
set -euo pipefail
seconds=${1:?usage: fuzz/run.sh SECONDS}
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/scripts/setup.sh"
PACKAGES=(clang-14 libfuzzer-14-dev libclang-rt-14-dev)
install_missing_packages

build="$ROOT/build-fuzz"
CXX=clang++-14 cmake -S "$ROOT" -B "$build" -DMICROCOSM_FUZZ=ON -DMICROCOSM_BUILD_TESTS=OFF \
  -DMICROCOSM_BUILD_JNI=OFF -DMICROCOSM_BUILD_PYTHON=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_script fuzz_lines >/dev/null

# Seeds: every script of the examples and tests; for the line parser, each of their lines as a
# block line (first byte 0) and as a command instruction (first byte 1).
seeds="$build/seeds"
rm -rf "$seeds" && mkdir -p "$seeds/script" "$seeds/lines"
find "$ROOT/examples" "$ROOT/tests" -name '*.txt' -print0 | while IFS= read -r -d '' script; do
  cp "$script" "$seeds/script/$(echo "$script" | md5sum | cut -c1-16)"
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    printf '\0%s' "$line" >"$seeds/lines/$(echo "$script" | md5sum | cut -c1-8)-$n-b"
    printf '\1%s' "${line#*=}" >"$seeds/lines/$(echo "$script" | md5sum | cut -c1-8)-$n-c"
  done <"$script"
done

status=0
for target in fuzz_script fuzz_lines; do
  corpus="$build/corpus/$target" && mkdir -p "$corpus"
  rm -f "$build/$target-"*
  seed="$seeds/${target#fuzz_}"
  echo "== $target for $seconds s"
  (cd "$build" && ASAN_OPTIONS=detect_leaks=1 "./fuzz/$target" -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 -dict="$ROOT/fuzz/script.dict" -print_final_stats=1 \
      -artifact_prefix="$build/$target-" "$corpus" "$seed" 2>&1 |
    grep -E "^(#[0-9]+ *DONE|stat::|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)" ||
    true) 
  if ls "$build/$target-"* >/dev/null 2>&1; then
    echo "$target found a failing input: $(ls "$build/$target-"*)"
    status=1
  fi
done
exit $status
