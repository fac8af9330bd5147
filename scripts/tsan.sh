#!/usr/bin/env bash
# Builds the tests that grow populations on several threads with ThreadSanitizer into
# build-tsan/ (clang 14 and LLVM's OpenMP runtime: GCC's runtime is not instrumented, and its
# barriers would be taken for races; libarcher tells ThreadSanitizer about libomp's own
# synchronisation) and runs them on 2 and 4 threads. Any report fails the run.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/scripts/setup.sh"
PACKAGES=(clang-14 libomp-14-dev libclang-rt-14-dev)
install_missing_packages

build="$ROOT/build-tsan"
# No -Werror: clang warns about the plug-in interface's layout (Increaser has no virtual
# destructor, by design), which GCC's warnings leave alone.
CC=clang-14 CXX=clang++-14 cmake -S "$ROOT" -B "$build" -DMICROCOSM_TSAN=ON \
  -DMICROCOSM_WERROR=OFF -DMICROCOSM_BUILD_JNI=OFF -DMICROCOSM_BUILD_PYTHON=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target population_set_tests runner_tests microcosm-cli \
  >/dev/null

archer=$(clang++-14 -print-file-name=libarcher.so)
[ -f "$archer" ] || archer=/usr/lib/llvm-14/lib/libarcher.so
export OMP_TOOL_LIBRARIES="$archer"
# exitcode: a report fails the test even when the program would have passed.
export TSAN_OPTIONS="ignore_noninstrumented_modules=1 halt_on_error=1 exitcode=66"
# The growth on 2 and 4 threads of the population tests, the runner's thread option and the
# result files of the examples and large communities on 2 and 4 threads.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" \
  -R 'ParallelGrowth|PluginGrowth|TakesItsOutputAndThreadOptions|result_files_of_.*_on_[24]_threads'
