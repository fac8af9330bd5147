#!/usr/bin/env bash
# Installs what is missing, builds the runner, the sweep tool and the Python package, and runs a
# bundled example script.
# Usage: scripts/example.sh [SCRIPT]   (default: examples/single_population.txt)
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
dir=$(build_programs)
script=$(realpath "${1:-$ROOT/examples/single_population.txt}")
mkdir -p "$dir/example-run"
"$dir/tools/microcosm" -C "$dir/example-run" "$script"
echo "Run folder: $dir/example-run"
