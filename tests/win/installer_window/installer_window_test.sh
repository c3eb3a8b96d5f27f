#!/usr/bin/env bash
# The installer window under Xvfb and Wine, driven by mouse clicks and keys
# against a scripted install task. States are checked by the colours painted
# at fixed points of the layout; a screenshot of each state is kept, at 100 %
# and again at 150 % display scale (the prefix's LogPixels at 144, put back
# to 96 on the way out). Every text is measured against its box at both.
set -euo pipefail
harness="${1:?path to installer_window_harness.exe}"
artifacts="${2:?folder for the screenshots}"
here="$(cd "$(dirname "$0")/../../.." && pwd)"

# Own X server, so that nothing else on the machine is clicked.
# A Wine session left from an earlier test has no display: end it first.
if [ -z "${TIDORA_INSIDE_XVFB:-}" ]; then
  . "$here/scripts/lib/wine-env.sh"
  in_wine_sandbox "${TIDORA_WINEPREFIX:?}" wineserver -k 2>/dev/null || true
  in_wine_sandbox "$TIDORA_WINEPREFIX" wineserver -w 2>/dev/null || true
  exec xvfb-run -a -s "-screen 0 1600x1000x24" env TIDORA_INSIDE_XVFB=1 "$0" "$@"
fi

mkdir -p "$artifacts"
work="$(mktemp -d)"
gate="$work/gate"
mkdir -p "$gate"
gate_windows="Z:${gate//\//\\}"
title='^Zenvora Tidora Kurulum$'

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

. "$here/scripts/lib/wine-env.sh"
# The display scale as Wine reads it; a new wineserver picks it up.
set_dpi() {
  local key
  for key in 'HKCU\Control Panel\Desktop' 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    "$here/scripts/wine-run.sh" reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
      fail "could not set LogPixels to $1"
  done
  in_wine_sandbox "$TIDORA_WINEPREFIX" wineserver -k 2>/dev/null || true
  in_wine_sandbox "$TIDORA_WINEPREFIX" wineserver -w 2>/dev/null || true
}
trap 'set_dpi 96; rm -rf "$work"' EXIT
scale=1
shot_suffix=""
# Layout coordinates at the current scale.
at() { awk -v s="$scale" -v x="$1" -v y="$2" 'BEGIN { printf "%d %d", x * s, y * s }'; }
scaled_points() { while read -r x y rest; do [ -n "$x" ] && echo "$(at "$x" "$y") $rest"; done; }

# Starts the harness; sets pid, log and wid.
start() { # name, scenario, harness arguments...
  local name="$1"
  shift
  rm -f "$gate/release"
  log="$work/$name.log"
  "$here/scripts/wine-run.sh" "$harness" "$1" "$gate_windows" "${@:2}" >"$log" 2>/dev/null &
  pid=$!
  wid="$(timeout 60 xdotool search --sync --onlyvisible --name "$title" | head -n 1)"
  [ -n "$wid" ] || { echo "no window for $name"; cat "$log"; exit 1; }
}

# Clicks a point given in layout coordinates.
click() { xdotool mousemove --window "$wid" $(at "$1" "$2") click 1; sleep 0.4; }

wait_log() { # pattern
  for _ in $(seq 1 100); do
    grep -qF -- "$1" "$log" && return 0
    sleep 0.1
  done
  fail "log never showed '$1'"
  cat "$log"
}

pixel() { convert "$1" -alpha off -format '%[hex:p{'"$2,$3"'}]' info: | cut -c1-6; }

# Retakes the screenshot until every point shows its colour or time runs out.
expect_look() { # shot name, then "x y RRGGBB description" lines on stdin, x and y in layout pixels
  local shot="$artifacts/$1$shot_suffix.png" points wrong
  points="$(scaled_points)"
  for _ in $(seq 1 25); do
    import -window "$wid" "$shot" 2>/dev/null || true
    wrong=""
    while read -r x y colour what; do
      [ -n "$x" ] || continue
      got="$(pixel "$shot" "$x" "$y" 2>/dev/null || echo none)"
      [ "$got" = "$colour" ] || wrong+="  $what at $x,$y: $got, expected $colour"$'\n'
    done <<<"$points"
    [ -z "$wrong" ] && return 0
    sleep 0.2
  done
  fail "$1$shot_suffix does not look right:"
  printf '%s' "$wrong"
}

expect_exit() { # expected status
  local status=0
  timeout 30 tail --pid="$pid" -f /dev/null || true
  wait "$pid" || status=$?
  [ "$status" = "$1" ] || fail "exit status $status, expected $1"
}

expect_window() {
  sleep 0.8
  xdotool search --onlyvisible --name "$title" >/dev/null || fail "window closed $*"
}

# Points of the layout: badge ground, progress start, a point at 42 %, track
# end, button border and face, location button face, stage circles, logo.
ready_look='742 134 DBEAFE Hazır badge
350 442 E2E8F0 empty track
768 530 CBD5E1 enabled Kur border
772 530 FFFFFF enabled Kur face
760 282 FFFFFF enabled Konum seç face
56 206 2563EB current first stage
56 260 334155 pending second stage
51 116 2563EB ZV badge in place of the logo
872 23 FEE2E2 close button'

# Every text that must be shown whole fits its box at 100 % and at 150 %.
log="$work/layout.log"
"$here/scripts/wine-run.sh" "$harness" layout "$gate_windows" >"$log" 2>/dev/null || { fail "layout"; cat "$log"; }

# 1. Ready, then installing: close, İptal, Kur again and Alt+F4 do nothing;
#    then completed, where İptal is disabled and does nothing; "Kapat" ends
#    the program with 0. 2. A failure. Both at 100 % and at 150 %.
walk_states() {
start complete complete
expect_look ready <<<"$ready_look"
# The folder picker opens on Desktop; the guard refuses a known folder itself:
# red badge, the folder unchanged, and "Kur" still installs into it.
click 780 296
dialog="$(timeout 30 xdotool search --sync --onlyvisible --name '^Browse for Folder$' | head -n 1)"
xdotool mousemove --window "$dialog" $(at 228 297) click 1
expect_look refused <<'EOF'
822 134 FEE2E2 Hata badge after a refused pick
772 530 FFFFFF Kur still enabled
760 282 FFFFFF Konum seç still enabled
EOF
click 818 530
wait_log "task: waiting"
grep -q 'task: started in .*\\Programs\\Zenvora Tidora' "$log" || fail "the refused pick changed the folder: $(head -n 2 "$log")"
expect_look installing <<'EOF'
822 134 E0F2FE Kuruluyor badge
350 442 2563EB running fill
520 442 2563EB fill up to 42 %
540 442 E2E8F0 track beyond 42 %
768 530 E2E8F0 disabled Kur border
772 530 F8FAFC disabled Kur face
652 530 F8FAFC disabled İptal face
760 282 F8FAFC disabled Konum seç face
56 206 22C55E done first stage
56 260 2563EB current second stage
EOF
click 888 23
click 698 530
click 818 530
click 600 590
xdotool key alt+F4
expect_window "while installing"
[ "$(grep -c "task: started" "$log")" = 1 ] || fail "the task was started more than once"
touch "$gate/release"
expect_look completed <<'EOF'
822 134 DCFCE7 Tamamlandı badge
350 442 22C55E finished fill
780 442 22C55E full track
772 530 FFFFFF enabled Kapat face
652 530 F8FAFC disabled İptal face: nothing is left to cancel
760 282 F8FAFC Konum seç stays disabled
56 206 22C55E done stage 1
56 368 22C55E done stage 4
EOF
click 698 530
expect_window "after İptal once completed"
click 818 530
expect_exit 0
tr -d '\r' <"$log" | grep -qx "ui: returned" || fail "runInstallerUI did not return"

# 2. A failure: red badge, empty bar, first stage current again; the close
#    button closes now.
start failed fail --auto-start
wait_log "task: waiting"
touch "$gate/release"
expect_look failed <<'EOF'
822 134 FEE2E2 Hata badge
350 442 E2E8F0 empty track after a failure
772 530 FFFFFF enabled Kapat face
56 206 2563EB first stage current again
56 260 334155 second stage pending
EOF
click 888 23
expect_exit 0
}

walk_states
set_dpi 144
scale=1.5
shot_suffix="-150"
walk_states
set_dpi 96
scale=1
shot_suffix=""

# 3. Five hundred progress updates and a failure at once: the failure wins.
start burst burst --auto-start
wait_log "task: returned"
expect_look burst <<'EOF'
822 134 FEE2E2 Hata badge
350 442 E2E8F0 empty track after a failure
56 206 2563EB first stage current
652 530 F8FAFC disabled İptal face after a failure
EOF
click 818 530
expect_exit 0

# 4. The task asks the window to close and is still running: the program
#    waits for it, then ends with 0.
rm -f "$gate/release"
log="$work/close.log"
"$here/scripts/wine-run.sh" "$harness" close "$gate_windows" --auto-start >"$log" 2>/dev/null &
pid=$!
expect_exit 0
tr -d '\r' <"$log" | grep -E "^(task: returned|ui: returned)$" | paste -sd, | grep -qx "task: returned,ui: returned" ||
  { fail "the program did not wait for the task"; cat "$log"; }

# 5. A logo icon, dragging by the title bar, and Alt+F4 closing a ready window.
convert -size 48x48 xc:'#FF8800' -define icon:auto-resize=48,32,16 "$work/logo.ico"
start logo complete --icon "Z:${work//\//\\}\\logo.ico"
expect_look logo <<'EOF'
72 116 FF8800 logo icon
822 134 DBEAFE Hazır badge
EOF
before="$(xdotool getwindowgeometry "$wid" | grep Position)"
xdotool mousemove --window "$wid" 300 20 mousedown 1 sleep 0.3 mousemove_relative 40 30 sleep 0.3 \
  mousemove_relative 40 30 sleep 0.3 mouseup 1
sleep 0.5
after="$(xdotool getwindowgeometry "$wid" | grep Position)"
[ "$before" != "$after" ] || fail "dragging the title bar did not move the window ($before)"
click 600 590
xdotool key alt+F4
expect_exit 0

# 6. The initials badge upper-cases by the system's tables.
log="$work/initials.log"
"$here/scripts/wine-run.sh" "$harness" initials "$gate_windows" >"$log" 2>/dev/null || fail "initials: $(cat "$log")"

echo "screenshots in $artifacts"
[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "installer window: all checks passed"
