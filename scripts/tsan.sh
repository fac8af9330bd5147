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

# Without libarcher every barrier of libomp would be reported: its absence is an error.
archer=/usr/lib/llvm-14/lib/libarcher.so
[ -f "$archer" ] || { echo "tsan.sh: $archer is missing (libomp-14-dev)" >&2; exit 1; }
export OMP_TOOL_LIBRARIES="$archer"
# exitcode: a report fails the test even when the program would have passed.
export TSAN_OPTIONS="ignore_noninstrumented_modules=1 halt_on_error=1 exitcode=66"
# Only the tests whose steps reach the parallel growth (PopulationSet::MIN_PARALLEL_GENOTYPES
# genotypes in two populations or more): the population tests on 2 and 4 threads (six
# populations of 1728 genotypes, two of 4096 under plug-ins), the runner's thread option (two
# populations of 4096) and the dense community's result files (eight of 1728) on 2 and 4
# threads. The examples and the large communities stay far below and grow on one thread.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" \
  -R 'ParallelGrowth|PluginGrowth|TakesItsOutputAndThreadOptions|result_files_of_dense_community_on_[24]_threads'
