#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test tier:
#   native       unit tests against the fake Os, AddressSanitizer + UBSan
#   native-tsan  the same tests under ThreadSanitizer
#   windows      the mingw-w64 programs and their tests under Wine, after
#                the release build (dist/Installer.exe) they install from
#   fuzz         the package and ZIP readers under libFuzzer, for a bounded time
#   web          the page: type check, build, unit and browser tests
# Ends with one summary line per tier and fails when any tier failed.
set -uo pipefail
cd "$(dirname "$0")/.."

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
as_root scripts/setup.sh || { echo "setup failed"; exit 1; }

declare -a summary=()
failed=0
run_tier() { # preset, description
  local preset="$1" description="$2" log
  log="$(mktemp)"
  echo "=== $description ==="
  if cmake --preset "$preset" >"$log" 2>&1 && cmake --build --preset "$preset" >>"$log" 2>&1; then
    ctest --preset "$preset" 2>&1 | tee "$log"
    local status=${PIPESTATUS[0]}
    local line
    line="$(grep -E 'tests passed|tests failed' "$log" | tail -n 1)"
    summary+=("$description: ${line:-no test summary}")
    [ "$status" -eq 0 ] || failed=1
  else
    cat "$log"
    summary+=("$description: build failed")
    failed=1
  fi
  rm -f "$log"
}

run_tier native "native unit tests (ASan+UBSan)"
run_tier native-tsan "native unit tests (TSan)"
run_script_tier() { # description, command...
  local description="$1" log
  shift
  log="$(mktemp)"
  echo "=== $description ==="
  "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  summary+=("$description: $(grep -v '^$' "$log" | tail -n 1)")
  [ "$status" -eq 0 ] || { failed=1; summary[-1]+=" (failed)"; }
  rm -f "$log"
}

run_script_tier "release build" env TIDORA_SKIP_SETUP=1 scripts/release.sh
run_tier windows "Windows tests under Wine"
run_script_tier "fuzzing (20 s per target)" scripts/fuzz.sh 20
run_script_tier "page" scripts/test-web.sh

echo
echo "=== summary ==="
printf '%s\n' "${summary[@]}"
exit "$failed"
