#!/usr/bin/env bash
# Installs what is missing, builds and runs a bundled example script.
# Usage: scripts/example.sh [SCRIPT]   (default: examples/single_population.txt)
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
# Only the runner: the test suite is built by scripts/test.sh.
dir=$(build_microcosm microcosm-cli)
script=$(realpath "${1:-$ROOT/examples/single_population.txt}")
mkdir -p "$dir/example-run"
"$dir/tools/microcosm" -C "$dir/example-run" "$script"
echo "Run folder: $dir/example-run"
