#!/usr/bin/env bash
# Installs what is missing (mingw-w64, Wine), cross-builds the Windows DLL, runner, example
# plug-ins and tests into build-windows/, runs the tests under Wine, then runs every example, the
# large communities of tests/data and the scripts given with the Windows and the Linux runner and
# compares their result files
# (deterministic runs must agree; stochastic ones draw from different C library generators).
# Usage: scripts/windows.sh [SCRIPT...]
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
PACKAGES=(mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 libgtest-dev libboost-dev libcli11-dev
          openjdk-17-jdk-headless python3)
install_missing_packages

dir="$ROOT/build-windows"
cmake -S "$ROOT" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DMICROCOSM_WERROR="${MICROCOSM_WERROR:-OFF}" -DMICROCOSM_BUILD_PYTHON=OFF
cmake --build "$dir" -j"$(nproc)"
# Wine's first start in a fresh prefix takes a while; every test would pay for it otherwise.
"$dir/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 600

linux=$(build_microcosm microcosm-cli)
runs="$dir/comparison"
rm -rf "$runs"
status=0
for script in "$ROOT"/examples/*.txt "$ROOT"/tests/data/*.txt "$@"; do
  name=$(basename "$script" .txt)
  mkdir -p "$runs/$name/linux" "$runs/$name/windows"
  "$linux/tools/microcosm" -C "$runs/$name/linux" "$script" >/dev/null || true
  "$dir/wine-run.sh" "$dir/tools/microcosm.exe" -C "$runs/$name/windows" "$script" >/dev/null || true
  echo "$name:"
  /usr/bin/python3 "$ROOT/scripts/compare_results.py" "$runs/$name/linux" "$runs/$name/windows" ||
    { grep -q S_ITERATE "$script" && echo "  (stochastic: the C library generators differ)" ||
      status=1; }
done
exit $status
