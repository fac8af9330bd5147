#!/usr/bin/env bash
# Installs what is missing (mingw-w64, Wine), cross-builds the Windows DLL, runner, example
# plug-ins and tests into build-windows/, runs the tests under Wine, installs the build into a
# folder outside the build tree, then runs every example, the large communities of tests/data
# and the scripts given with the installed Windows runner (under Wine, without the build's DLL
# search path, from folders outside the build tree) and with the Linux runner, and compares
# their result files: they must agree exactly, apart from line ends, seeded stochastic runs
# included. Fails when a test fails, a runner exits with a non-zero status or a file differs.
# Usage: scripts/windows.sh [SCRIPT...]
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
PACKAGES=(mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 libgtest-dev libboost-dev libcli11-dev nlohmann-json3-dev
          openjdk-17-jdk-headless python3)
install_missing_packages

dir="$ROOT/build-windows"
cmake -S "$ROOT" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DMICROCOSM_WERROR="${MICROCOSM_WERROR:-OFF}" -DMICROCOSM_BUILD_PYTHON=OFF
cmake --build "$dir" -j"$(nproc)"
# Wine's first start in a fresh prefix takes a while; every test would pay for it otherwise.
"$dir/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
status=0
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 600 || status=1

outside=$(mktemp -d "${TMPDIR:-/tmp}/microcosm-windows.XXXXXX")
cmake --install "$dir" --prefix "$outside/installed" >/dev/null
windows_runner() {
  env -u WINEPATH WINEDEBUG=-all WINEPREFIX="$dir/wine-prefix" \
    wine "$outside/installed/bin/microcosm.exe" "$@"
}

linux=$(build_microcosm microcosm-cli)
runs="$outside/comparison"
for script in "$ROOT"/examples/*.txt "$ROOT"/examples/guide/*.txt "$ROOT"/tests/data/*.txt "$@"; do
  name=$(basename "$script" .txt)
  mkdir -p "$runs/$name/linux" "$runs/$name/windows"
  echo "$name:"
  (cd "$runs/$name/linux" && "$linux/tools/microcosm" "$script" >/dev/null) ||
    { echo "  the Linux runner exited with status $?"; status=1; }
  (cd "$runs/$name/windows" && windows_runner "$script" >/dev/null) ||
    { echo "  the Windows runner exited with status $?"; status=1; }
  # Scripts without RANDOM_SEED take their seed from the clock: log.txt names it.
  grep -qi '^ *RANDOM_SEED' "$script" || ignore_log=(--ignore log.txt)
  /usr/bin/python3 "$ROOT/scripts/compare_results.py" "$runs/$name/linux" "$runs/$name/windows" \
    --relative 0 --ignore run.json "${ignore_log[@]}" || status=1
  unset ignore_log
done
echo "Runs kept in $runs"
exit $status
