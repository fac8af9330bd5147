#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan + UBSan) into build-fuzz/ and runs each for SECONDS
# seconds, starting from a seed corpus made of the example and test scripts; TARGETs name some
# of them (fuzz_script, fuzz_lines, fuzz_result_files, fuzz_checkpoint), all by default.
# Usage: fuzz/run.sh SECONDS [TARGET...]
set -euo pipefail
seconds=${1:?usage: fuzz/run.sh SECONDS}
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/scripts/setup.sh"
PACKAGES=(clang-14 libfuzzer-14-dev libclang-rt-14-dev)
install_missing_packages

build="$ROOT/build-fuzz"
CXX=clang++-14 cmake -S "$ROOT" -B "$build" -DMICROCOSM_FUZZ=ON -DMICROCOSM_BUILD_TESTS=OFF \
  -DMICROCOSM_BUILD_JNI=OFF -DMICROCOSM_BUILD_PYTHON=OFF -DPython3_EXECUTABLE=/usr/bin/python3 \
  >/dev/null
targets=(fuzz_script fuzz_lines fuzz_result_files fuzz_checkpoint)
if [ $# -gt 1 ]; then targets=("${@:2}"); fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" microcosm-cli >/dev/null

# Seeds: every script of the examples and tests; for the line parser, each of their lines as a
# block line (first byte 0) and as a command instruction (first byte 1); for the result-file
# readers, the files of each example's run and a hand-written sweep, joined by NUL bytes; for the
# checkpoints, each stopped run resumed unchanged (with and without a second resumption) and one
# edit of each kind (see fuzz_checkpoint.cpp). The inputs of fuzz/regressions/<target> (earlier
# findings) are seeds too.
seeds="$build/seeds"
rm -rf "$seeds" && mkdir -p "$seeds/script" "$seeds/lines" "$seeds/result_files" "$seeds/checkpoint"
byte() { printf "\\$(printf '%03o' "$(($1 % 256))")"; }
for run in 0 1 2 3; do
  byte $run >"$seeds/checkpoint/unchanged-$run"
  byte $((run + 12)) >"$seeds/checkpoint/twice-$run"
done
for edit in $(seq 0 13); do
  for value in $edit 1 2 3 4 5 6 7; do byte "$value"; done | {
    byte $((edit % 4)) && byte "$edit" && byte "$edit" && byte $((edit * 37)) && byte 0 && cat
  } >"$seeds/checkpoint/edit-$edit"
done
for script in "$ROOT"/examples/*.txt; do
  run="$build/example-runs/$(basename "$script" .txt)" && mkdir -p "$run"
  "$build/tools/microcosm" -C "$run" "$script" >/dev/null 2>&1 || true
  for file in popSize.txt dump.substr.txt events.txt log.txt popCodes.txt spectra.pop0.txt \
      spectra.pop1.txt populations.csv events.csv run.json; do
    cat "$run/$file" 2>/dev/null || true
    printf '\0'
  done >"$seeds/result_files/$(basename "$script" .txt)"
  printf 'variant,seed,FLOW,status,iterations,final_P1,seconds,error\n1,1,0.1,ok,5,12.5,0.1,\n%s\n' \
    '1,,"10, 5",failed,0,,0.0,"bad line"' >>"$seeds/result_files/$(basename "$script" .txt)"
done
{
  printf '1\t\n2\t\n\0\0\0\0\0P0\nPolymorph:\t# N0\t(1, 1)\n\0\0'
  printf 'population,kind,genes,origin,parents,created,extinct,final_size\n1,cell,N1,declared,,0,,2\n\0'
  printf 'iteration,kind,trigger,population,gene,from,to,share,new_population,applied,reason\n'
  printf '1,mutation,script,1,N1,1,2,0.5,,yes,\n\0'
  printf '{"recorded": {"every": 1, "first": 0, "last": 1}}\0'
  printf 'variant,seed,FLOW,status,iterations,final_P1,seconds,error\n1,1,0.1,ok,1,2,0.1,\n\0'
  printf 'variant,seed,population,kind,genes,origin,parents,created,extinct,final_size\n'
  printf '1,1,1,cell,N1,declared,,0,,2\n'
} >"$seeds/result_files/hand-written"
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
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target" && mkdir -p "$corpus"
  rm -f "$build/$target-"*
  seed="$seeds/${target#fuzz_}"
  regressions=()
  if [ -d "$ROOT/fuzz/regressions/$target" ]; then regressions=("$ROOT/fuzz/regressions/$target"); fi
  echo "== $target for $seconds s"
  # The embedded interpreter keeps its objects to the end: leaks are not looked for there.
  leaks=1
  if [ "$target" = fuzz_result_files ]; then leaks=0; fi
  # Throughput: a small quarantine of freed memory keeps the allocator on warm pages, and five
  # frames of each allocation's stack (thirty by default) spare most of the unwinding, 8 % of
  # fuzz_script's time (run an artifact again without ASAN_OPTIONS for the whole stacks); the
  # entropic schedule's bookkeeping costs fuzz_script, whose inputs reach many features, a
  # quarter of its time; one fuzzer alone has no other job's findings to reload.
  entropic=1
  if [ "$target" = fuzz_script ]; then entropic=0; fi
  # The checkpoint target's inputs are edit instructions, not script text, of at most 193 bytes
  # (16 edits). Its checkpoints are a few kilobytes: a single allocation of 256 MB was sized by a
  # count nobody checked.
  options=(-dict="$ROOT/fuzz/script.dict" -malloc_limit_mb=2048)
  if [ "$target" = fuzz_checkpoint ]; then options=(-max_len=193 -malloc_limit_mb=256); fi
  log="$build/$target.log"
  code=0
  (cd "$build" && ASAN_OPTIONS=detect_leaks=$leaks:quarantine_size_mb=16:malloc_context_size=5 \
      MICROCOSM_PYTHON_SOURCE="$ROOT/python/microcosm" \
      "./fuzz/$target" -max_total_time="$seconds" -entropic=$entropic -reload=0 \
      -timeout=10 -rss_limit_mb=2048 "${options[@]}" \
      -print_final_stats=1 -artifact_prefix="$build/$target-" "$corpus" "$seed" \
      "${regressions[@]}" >"$log" 2>&1) || code=$?
  grep -E "^(#[0-9]+[[:space:]]*DONE|stat::|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written|fuzz_[a-z_]+: )" \
    "$log" || true
  if ls "$build/$target-"* >/dev/null 2>&1; then
    echo "$target found a failing input: $(ls "$build/$target-"*)"
    status=1
  elif [ $code -ne 0 ]; then
    # A target that cannot start (its set-up failed) leaves no input behind.
    echo "$target stopped with status $code: see $log"
    status=1
  fi
done
exit $status
