#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
# MICROCOSM_SANITIZE=ON runs it under AddressSanitizer and UndefinedBehaviorSanitizer.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
dir=$(build_microcosm)
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
