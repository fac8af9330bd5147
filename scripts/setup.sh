# Shared set-up, sourced by the other scripts: installs missing system packages (Debian),
# then configures and builds incrementally.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PACKAGES=(cmake g++ make libboost-dev libcli11-dev nlohmann-json3-dev libgtest-dev
          libbenchmark-dev openjdk-17-jdk-headless libopenmpi-dev openmpi-bin time
          pybind11-dev python3 python3-dev python3-numpy python3-pandas python3-matplotlib
          python3-pytest)

install_missing_packages() {
  local missing=() package
  for package in "${PACKAGES[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  ((${#missing[@]} == 0)) && return 0
  echo "Installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

# Builds into build/, or build-sanitize/ when MICROCOSM_SANITIZE=ON; prints the folder.
# MICROCOSM_WERROR=ON turns compiler warnings into errors.
# Arguments name the targets to build (default: everything).
build_microcosm() {
  local sanitize=${MICROCOSM_SANITIZE:-OFF} dir="$ROOT/build" targets=()
  [ "$sanitize" = ON ] && dir="$ROOT/build-sanitize"
  for target in "$@"; do targets+=(--target "$target"); done
  cmake -S "$ROOT" -B "$dir" -DMICROCOSM_SANITIZE="$sanitize" \
    -DMICROCOSM_WERROR="${MICROCOSM_WERROR:-OFF}" >&2
  cmake --build "$dir" -j"$(nproc)" "${targets[@]}" >&2
  echo "$dir"
}

install_missing_packages
