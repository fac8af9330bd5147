#!/usr/bin/env bash
# Installs what is missing and builds what a user runs, into build/: the runner
# (build/tools/microcosm), the sweep tool (build/tools/microcosm-sweep) and the Python package
# (PYTHONPATH=build/python). The test suite is built by scripts/test.sh.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
build_programs >/dev/null
echo "Built in $ROOT/build: tools/microcosm, tools/microcosm-sweep and the Python package" \
  "(PYTHONPATH=$ROOT/build/python /usr/bin/python3)"
