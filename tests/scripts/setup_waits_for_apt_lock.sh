#!/usr/bin/env bash
# scripts/setup.sh against a fake apt-get: it waits while another package manager holds apt's lock,
# gives up after its limit, and fails at once on other errors.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fakes=$(mktemp -d)
trap 'rm -rf "$fakes"' EXIT

cat >"$fakes/dpkg" <<'FAKE'
#!/usr/bin/env bash
[ "$2" = cmake ] && exit 1   # one package is missing
exit 0
FAKE
cat >"$fakes/sudo" <<'FAKE'
#!/usr/bin/env bash
exec "$@"
FAKE
# Fails with apt's lock message as long as the counter file says, then succeeds; logs its calls.
cat >"$fakes/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKES/calls"
left=$(cat "$FAKES/locked_calls")
if ((left > 0)); then
  echo $((left - 1)) >"$FAKES/locked_calls"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 42 (apt-get)" >&2
  exit 100
fi
[ -e "$FAKES/other_error" ] && [[ " $* " == *" install "* ]] && { echo "E: Unable to locate package cmake" >&2; exit 100; }
exit 0
FAKE
chmod +x "$fakes"/*

failures=0
# Runs setup.sh with the lock held for the first $1 calls; $2 expected exit status, $3 expected calls.
check() {
  local locked=$1 expected_status=$2 expected_calls=$3 status
  echo "$locked" >"$fakes/locked_calls"
  rm -f "$fakes/calls"
  FAKES=$fakes PATH="$fakes:$PATH" MICROCOSM_APT_LOCK_WAIT=3 MICROCOSM_APT_LOCK_POLL=0 \
    bash -c "source '$ROOT/scripts/setup.sh'" >"$fakes/out" 2>&1
  status=$?
  local calls
  calls=$(wc -l <"$fakes/calls")
  if [ "$status" != "$expected_status" ] || [ "$calls" != "$expected_calls" ]; then
    echo "FAIL: lock held for $locked calls: status $status (expected $expected_status)," \
      "$calls apt-get calls (expected $expected_calls)"
    cat "$fakes/out"
    failures=$((failures + 1))
  fi
}

check 2 0 4   # update waits twice, then update and install run
grep -q "Another package manager holds apt's lock; waiting for it" "$fakes/out" ||
  { echo "FAIL: no waiting message"; failures=$((failures + 1)); }
grep -q "DPkg::Lock::Timeout=3" "$fakes/calls" ||
  { echo "FAIL: apt-get not told to wait for dpkg's lock"; failures=$((failures + 1)); }
check 100 100 4   # a lock never released: three waits, then it gives up with apt-get's status
touch "$fakes/other_error"
check 0 100 2     # another error of apt-get: no waiting (update passes, install fails once)
exit $((failures > 0))
