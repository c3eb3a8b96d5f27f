#!/usr/bin/env bash
# One interactive instance per session, under Wine on a virtual display:
# 1. A program that is not the cleaner holds the instance's mutex. A start of
#    the cleaner waits for an answer that never comes, then says so in a
#    message box (window_poke reads it and presses OK) and on standard error
#    instead of ending silently, and starts no browser.
# 2. The same program also serves the instance's pipe and answers every
#    request as the instance would. The start tells it nothing, trusts none
#    of its answers and shows the message at once.
# 3. With the cleaner itself running, a second start is answered: it ends
#    with 0 at once, without a message and without a second browser.
set -uo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
squatter="${2:?path to instance_squatter.exe}"
poke="${3:?path to window_poke.exe}"
stand_in="${4:?path to browser_stand_in.exe}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"
. "$here/scripts/lib/wine-env.sh"

# A message box needs a display.
rerun_on_virtual_display "$prefix" "$0" "$@"

work="$prefix/drive_c/tidora-single-instance"
rm -rf "$work"
mkdir -p "$work"
cp "$stand_in" "$work/browser_stand_in.exe"
export TIDORA_BROWSER='C:\tidora-single-instance\browser_stand_in.exe'
export TIDORA_BROWSER_LOG='C:\tidora-single-instance\browser.log'
export TIDORA_SQUATTER_LOG='C:\tidora-single-instance\squatter.log'
message="Zenvora Tidora zaten çalışıyor gibi görünüyor, ancak penceresi yanıt vermedi. Çalışan kopyayı kapatıp yeniden deneyin ya da Windows'u yeniden başlatın."

# Everything this test started runs in its own prefix: ending that prefix's
# Wine session ends all of it.
trap 'in_wine_sandbox "$prefix" wineserver -k 2>/dev/null || true' EXIT

failures=0
check() { # description, condition
  if ! eval "$2"; then echo "FAILED: $1"; failures=$((failures + 1)); fi
}
now_ms() { date +%s%3N; }

# Waits up to $2 seconds for the process (a child of this shell) to end;
# sets code to its exit code, or to "running".
await_exit() { # pid, seconds
  local _
  code=running
  for _ in $(seq 1 $(($2 * 10))); do
    if ! kill -0 "$1" 2>/dev/null; then
      code=0
      wait "$1" || code=$?
      return
    fi
    sleep 0.1
  done
}

start_squatter() { # arguments after the mutex name
  "$here/scripts/wine-run.sh" "$squatter" 'Local\ZenvoraTidora.Instance' "$@" >"$work/squatter.out" 2>&1 &
  squatter_pid=$!
  for _ in $(seq 1 600); do
    grep -q holding "$work/squatter.out" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "FAILED: the squatter did not take the names"
  cat "$work/squatter.out"
  exit 1
}
stop_squatter() {
  kill "$squatter_pid" 2>/dev/null
  wait "$squatter_pid" 2>/dev/null
}

# Starts the cleaner while another process holds its names; sets box (the
# message box's text, empty when none came within 60 s), box_ms (from the
# start to the box answered) and code (exit code after the box).
start_against_squatter() { # name
  local started
  started="$(now_ms)"
  "$here/scripts/wine-run.sh" "$exe" 2>"$work/$1.err" &
  local program=$!
  box="$("$here/scripts/wine-run.sh" "$poke" read ZenvoraTidora 1 2>/dev/null | tr -d '\r')"
  box_ms=$(($(now_ms) - started))
  await_exit "$program" 30
  [ "$code" != running ] || kill "$program" 2>/dev/null
}

# 1. Only the mutex is held.
start_squatter
start_against_squatter mutex-only
check "the message box (got: ${box:-none})" '[ "$box" = "$message" ]'
check "the start waited for an answer first (box after $box_ms ms)" '[ "$box_ms" -ge 5000 ]'
check "ends with 0 once the box is closed (got: $code)" '[ "$code" = 0 ]'
check "the message on standard error" 'grep -qxF "Error: $message" "$work/mutex-only.err"'
check "no browser started" '[ ! -f "$work/browser.log" ]'
stop_squatter
mutex_only_ms="$box_ms"

# 2. The mutex and the pipe are held, and every request answered.
rm -f "$work/squatter.log"
start_squatter '\\.\pipe\ZenvoraTidora-instance-'
start_against_squatter pipe-too
check "the message box despite the answers on offer (got: ${box:-none})" '[ "$box" = "$message" ]'
check "no wait for a stranger (box after $box_ms ms)" '[ "$box_ms" -lt 5000 ]'
check "ends with 0 once the box is closed (got: $code)" '[ "$code" = 0 ]'
check "the start reached the squatter's pipe" 'grep -qx connected "$work/squatter.log"'
check "and sent it nothing" '! grep -q request "$work/squatter.log"'
check "no browser started" '[ ! -f "$work/browser.log" ]'
stop_squatter

# 3. The cleaner itself runs; a second start asks it for its window.
"$here/scripts/wine-run.sh" "$exe" 2>"$work/first.err" &
first=$!
for _ in $(seq 1 600); do
  [ -s "$work/browser.log" ] && break
  kill -0 "$first" 2>/dev/null || break
  sleep 0.1
done
check "the first start opened its window" '[ "$(wc -l <"$work/browser.log" 2>/dev/null)" = 1 ]'
started="$(now_ms)"
"$here/scripts/wine-run.sh" "$exe" 2>"$work/second.err" &
second=$!
await_exit "$second" 20
second_ms=$(($(now_ms) - started))
check "the second start ends with 0 (got: $code)" '[ "$code" = 0 ]'
check "answered before the limit ($second_ms ms)" '[ "$second_ms" -lt 5000 ]'
check "no message" '! grep -q "^Error: " "$work/second.err"'
check "no second browser" '[ "$(wc -l <"$work/browser.log")" = 1 ]'
check "the first instance still runs" 'kill -0 "$first" 2>/dev/null'

echo "single instance under Wine, from the start to the message box answered: $mutex_only_ms ms against a" \
  "held mutex, $box_ms ms against a squatter serving the pipe; second start answered in $second_ms ms"
if [ "$failures" -ne 0 ]; then
  for log in "$work"/*.err "$work/squatter.log"; do
    [ -f "$log" ] && { echo "--- $log"; cat "$log"; }
  done
  exit 1
fi
echo "single instance: a held name is reported, the running cleaner answers"
