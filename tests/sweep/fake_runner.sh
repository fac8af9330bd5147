#!/bin/bash
# A runner for the sweep's tests that has what the plain runner gains elsewhere: run.json with
# sizes_at, populations.csv with alive and revived, --sizes-at, --invasion-window,
# --checkpoint-every and --resume. Runs and checks are the real runner's; the
# rest is written from its files. Scripts steer it: a line "// FAIL_HERE" fails the run (exit 1),
# "// KILL_ONCE" and "// STOP_ONCE" kill or stop (exit 143, with a checkpoint) its first attempt,
# "// INTERRUPT_SWEEP_ONCE" interrupts the sweep (Ctrl-C) and stops with its first attempt, and
# "// NO_RECORD" leaves the sweep no room for its record of the run (run.done.tmp a folder).
set -u
real="$<TARGET_FILE:microcosm-cli>"

declarations_only() { awk '{ print } toupper($0) ~ /^END DECLARE/ { exit }' "$1"; }

if [ "${1:-}" = "--help" ]; then
  "$real" --help
  echo "  --resume DIR          Continue from DIR/checkpoint.mcp"
  echo "  --checkpoint-every N  Write a checkpoint every N iterations"
  echo "  --sizes-at I[,I...]   Record the sizes at these iterations"
  echo "  --invasion-window W   Growth of added cells over W iterations"
  exit 0
fi

if [ "${1:-}" = "--check" ]; then
  shift
  scripts=()
  while [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; do scripts+=("$1"); shift; done
  printf '%s\n' "${scripts[@]}" >> checks.txt  # in the sweep's working folder
  options=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --checkpoint-every|--sizes-at|--invasion-window) shift 2 ;;
      *) options+=("$1"); shift ;;
    esac
  done
  exec "$real" --check "${scripts[@]}" "${options[@]}"
fi

if [ "${1:-}" = "--resume" ]; then
  dir="$2"
  echo resumed >> "$dir/resumed.txt"
  set -- -C "$dir" "$dir/script.txt"
fi

dir=.; script=; every=1; args=(); threads=(); own=(); sizes_at=
while [ $# -gt 0 ]; do
  case "$1" in
    -C) dir="$2"; shift 2 ;;
    --every) every="$2"; args+=("$1" "$2"); shift 2 ;;
    --checkpoint-every) shift 2 ;;
    --sizes-at) sizes_at="$2"; own+=("$1" "$2"); shift 2 ;;
    --invasion-window) own+=("$1" "$2"); shift 2 ;;
    --threads) threads=("$1" "$2"); shift 2 ;;
    --*) args+=("$1"); shift ;;
    *) script="$1"; shift ;;
  esac
done
printf '%s\n' "${args[*]:-}" > "$dir/runner_options.txt"
[ ${#own[@]} -gt 0 ] && printf '%s\n' "${own[*]}" > "$dir/own_options.txt"

# The sizes at the requested iterations that popSize.txt records (iteration I on line I/every+1).
sizes_at_json() {  # iterations
  local first=1 i line
  printf '['
  for i in ${sizes_at//,/ }; do
    [ "$i" -gt "$1" ] || [ $((i % every)) -ne 0 ] && continue
    line=$(sed -n "$((i / every + 1))p" "$dir/popSize.txt" | xargs | tr ' ' ,)
    [ $first -eq 0 ] && printf ', '
    printf '{"iteration": %s, "sizes": [%s]}' "$i" "$line"; first=0
  done
  printf ']'
}

run_json() {  # status iterations warnings
  cat > "$dir/run.json" <<JSON
{"format": 1, "program": "microcosm", "version": "fake",
 "outcome": {"status": "$1", "iteration": $2, "reason": ""},
 "iterations": $2, "recorded": {"every": $every, "first": 0, "last": $2},
 "warnings": $3, "sizes_at": $(sizes_at_json "$2"),
 "events": {"mutation": {"script_fired": 1, "script_refused": 0, "random_fired": 2, "random_refused": 1}}}
JSON
}

# The first attempt is remembered beside the run's folder, which a new attempt empties.
once() { grep -q "// $1" "$script" && [ ! -e "$dir.$1" ] && touch "$dir.$1"; }
if once KILL_ONCE; then kill -9 $$; fi
if once STOP_ONCE; then echo checkpoint > "$dir/checkpoint.mcp"; run_json interrupted 0 0; exit 143; fi
if once INTERRUPT_SWEEP_ONCE; then
  echo checkpoint > "$dir/checkpoint.mcp"; run_json interrupted 0 0; kill -INT $PPID; exit 130
fi
grep -q "// NO_RECORD" "$script" && mkdir "$dir/run.done.tmp"
if grep -q "// FAIL_HERE" "$script"; then echo "the script says FAIL_HERE" >&2; exit 1; fi

"$real" -C "$dir" "$script" "${args[@]}" "${threads[@]}"
status=$?
[ $status -ne 0 ] && exit $status
iterations=$(sed -n 's/^Ran \([0-9]*\) iteration.*/\1/p' "$dir/stdout.txt" 2> /dev/null | tail -1)
[ -z "$iterations" ] && iterations=0
run_json completed "$iterations" "$(grep -c '^Warning!' "$dir/log.txt")"
# The real runner's extinctions, with the gene sets, alive and revived of the newer runner.
cp "$dir/populations.csv" "$dir/real_populations.csv"
{
  echo "population,kind,genes,origin,parents,created,extinct,final_size,alive,revived"
  k=1
  for size in $(tail -1 "$dir/popSize.txt"); do
    extinct=$(awk -F, -v k=$((k + 1)) 'NR == k { print $7 }' "$dir/real_populations.csv")
    alive=$(awk -v s="$size" 'BEGIN { print (s >= 10 ? "true" : "false") }')
    echo "$k,cell,N1+P$k,declared,,0,$extinct,$size,$alive,"; k=$((k + 1))
  done
} > "$dir/populations.csv"
exit 0
