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
  apt_get_waiting_for_lock $sudo apt-get update -qq
  apt_get_waiting_for_lock $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    "${missing[@]}"
}

# Runs an apt-get command; while another package manager holds apt's lock (apt-get's exit status
# 100 with "Could not get lock"), says so and tries again, for at most
# MICROCOSM_APT_LOCK_WAIT seconds (default 15 minutes) every MICROCOSM_APT_LOCK_POLL seconds.
# apt's own -o DPkg::Lock::Timeout waits for the dpkg lock only, not for the lists lock of update.
apt_get_waiting_for_lock() {
  local limit=${MICROCOSM_APT_LOCK_WAIT:-900} poll=${MICROCOSM_APT_LOCK_POLL:-5}
  local waited=0 status errors
  errors=$(mktemp)
  while true; do
    status=0
    # apt's own messages (its wait for dpkg's lock among them) show as they come.
    { "$@" -o DPkg::Lock::Timeout="$limit" 2>&1 1>&3 3>&- | tee "$errors" >&2; } 3>&1 ||
      status=${PIPESTATUS[0]}
    if ((status != 100)) || ! grep -q "Could not get lock" "$errors" || ((waited >= limit)); then
      rm -f "$errors"
      return "$status"
    fi
    echo "Another package manager holds apt's lock; waiting for it" \
      "($waited of at most $limit seconds)" >&2
    sleep "$poll"
    waited=$((waited + (poll > 0 ? poll : 1)))
  done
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

# The programs a user runs (not the tests): the runner, the sweep tool and the Python package;
# prints the folder.
build_programs() {
  build_microcosm microcosm-cli microcosm-sweep microcosm_python
}

install_missing_packages
