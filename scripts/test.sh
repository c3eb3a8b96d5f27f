#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test tier:
#   native       unit tests against the fake Os, AddressSanitizer + UBSan
#   native-tsan  the same tests under ThreadSanitizer
#   windows      the mingw-w64 programs and their tests under Wine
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
run_tier windows "Windows tests under Wine"

echo
echo "=== summary ==="
printf '%s\n' "${summary[@]}"
exit "$failed"
