#!/usr/bin/env bash
# The program with its window under Wine, end to end: ZenvoraTidora.exe without
# arguments serves its page on loopback and opens a browser in its job. A
# stand-in takes that browser's place and logs the address it was given;
# Playwright (Debian's chromium, headless) opens that address and walks the real
# service over clutter planted in the prefix, while curl knocks at the bridge
# with requests it must refuse. Quit through the page ends the program with 0
# and the job takes the stand-in with it.
#
# Also prints, without asserting: a GetDashboard round trip, the time from
# program start to the painted home screen and the program's resident memory.
# Writes docs/window-wine.png (the page after the analysis, 840x560).
set -euo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
stand_in="${2:?path to browser_stand_in.exe}"
appx_stand_in="${3:?path to appx_stand_in.exe}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"

# Everything of this test lives inside the prefix: the stand-in and its log
# (reachable as C:\tidora-window-e2e), the home of the Wine run and of node.
work="$prefix/drive_c/tidora-window-e2e"
rm -rf "$work"
mkdir -p "$work/node-home"
cp "$stand_in" "$work/browser_stand_in.exe"
export TIDORA_BROWSER='C:\tidora-window-e2e\browser_stand_in.exe'
export TIDORA_BROWSER_LOG='C:\tidora-window-e2e\browser.log'
browser_log="$work/browser.log"

. "$here/scripts/lib/wine-env.sh"
local_appdata="$(wine_local_appdata "$prefix")" || { echo "no AppData\Local in $prefix"; exit 1; }
# Clutter: 24 MiB in the user's Temp and 6 MiB of shader cache, three days old,
# and a file of today that no rule may take.
temp="$local_appdata/Temp/zv-window"
shaders="$local_appdata/D3DSCache"
rm -rf "$temp" "$shaders"
mkdir -p "$temp/logs" "$shaders/app"
head -c $((18 * 1024 * 1024)) /dev/zero >"$temp/setup-cache.tmp"
head -c $((4 * 1024 * 1024)) /dev/zero >"$temp/logs/update.log"
head -c $((2 * 1024 * 1024)) /dev/zero >"$temp/logs/crash.dmp"
head -c $((6 * 1024 * 1024)) /dev/zero >"$shaders/app/shader.bin"
head -c 1000 /dev/zero >"$temp/today.tmp"
planted=("$temp/setup-cache.tmp" "$temp/logs/update.log" "$temp/logs/crash.dmp" "$shaders/app/shader.bin")
touch -d '3 days ago' "${planted[@]}"
planted_sums="$(sha256sum "${planted[@]}")"

# For the AppData cleanup: a removed editor's settings under Roaming\Code, no
# editor installed or running. The package query's stand-in answers in
# PowerShell's place and the prefix's absent Uninstall views count as empty,
# so the installed-software evidence is complete (an incomplete one withdraws
# every leftover from the selection).
roaming_code="$(dirname "$local_appdata")/Roaming/Code"
rm -rf "$roaming_code"
mkdir -p "$roaming_code/User"
export TIDORA_E2E_LEFTOVER="$roaming_code/User/settings.json"
export TIDORA_E2E_LEFTOVER_CONTENT='{"editor.fontSize": 15}'
printf '%s' "$TIDORA_E2E_LEFTOVER_CONTENT" >"$TIDORA_E2E_LEFTOVER"
# The settings of a new installation (30 days of retention, not yet told), so
# that the clean's result tells the rule and the page records it here.
export TIDORA_E2E_SETTINGS="$(dirname "$local_appdata")/Roaming/ZenvoraTidora/settings.json"
rm -f "$TIDORA_E2E_SETTINGS"

# shellcheck source=installed_evidence.sh
. "$(dirname "$0")/installed_evidence.sh"
install_package_query_stand_in "$appx_stand_in"
export TIDORA_APPX_STAND_IN=json

# Processes of this prefix whose command line names a program (the Windows
# programs run as Linux processes of their own under Wine).
wine_pids() {
  local pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" || continue
    { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -qiF -- "$1" && echo "$pid"
  done
  return 0
}

node_pid=""
program=""
cleanup() {
  [ -n "$node_pid" ] && kill "$node_pid" 2>/dev/null
  if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then kill "$program" 2>/dev/null; fi
  local pid
  for pid in $(wine_pids browser_stand_in.exe); do kill "$pid" 2>/dev/null; done
  rm -rf "$temp" "$shaders" "$roaming_code"
  remove_package_query_stand_in
}
trap cleanup EXIT

if [ ! -d "$here/web/node_modules/@playwright/test" ]; then
  (cd "$here/web" && npm ci --no-audit --no-fund >/dev/null)
fi

failures=0
check() { # description, condition
  if ! eval "$2"; then echo "FAILED: $1"; failures=$((failures + 1)); fi
}
now_ms() { date +%s%3N; }

# Addresses the page asks to open go through the shell to winebrowser, which
# hands them to the Linux program named under WineBrowser: a script that logs
# what it was given. The variable AB lets the escapes "%AB%CD" spell a name
# the shell would expand.
opened_log="$work/opened.log"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$opened_log" >"$work/open-browser.sh"
chmod +x "$work/open-browser.sh"
"$here/scripts/wine-run.sh" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$work/open-browser.sh" /f \
  >/dev/null 2>&1

started_ms="$(now_ms)"
# wine-run.sh gives the program the prefix's own home and data folders.
env AB=sizinti "$here/scripts/wine-run.sh" "$exe" 2>"$work/program-stderr.log" &
program=$!

address=""
for _ in $(seq 1 600); do
  if [ -f "$browser_log" ]; then
    address="$(grep -o -- '--app=[^"]*' "$browser_log" | head -n 1 | sed 's/^--app=//')"
    [ -n "$address" ] && break
  fi
  kill -0 "$program" 2>/dev/null || break
  sleep 0.2
done
addressed_ms="$(now_ms)"
if [ -z "$address" ]; then
  if ! kill -0 "$program" 2>/dev/null; then
    code=0
    wait "$program" || code=$?
    program=""
    # One instance per session: a program still running in this prefix gets
    # the request to show its window and this one ends at once with 0.
    echo "FAILED: the program ended with $code before it started a browser (another instance in the prefix?)"
  else
    echo "FAILED: the program started no browser"
  fi
  cat "$work/program-stderr.log" "$browser_log" 2>/dev/null
  exit 1
fi
port="$(printf '%s' "$address" | sed -n 's|^http://127\.0\.0\.1:\([0-9]*\)/#nonce=[0-9a-f]*$|\1|p')"
nonce="${address##*#nonce=}"
launch="$(head -n 1 "$browser_log")"
check "address on loopback with a nonce of 128 bits" '[ -n "$port" ] && [ "${#nonce}" -eq 32 ]'
check "one browser started" '[ "$(wc -l <"$browser_log")" -eq 1 ]'
check "profile beside the program's local state" \
  'printf "%s" "$launch" | grep -qE -- "\"--user-data-dir=C:\\\\users\\\\[^\\\\]+\\\\AppData\\\\Local\\\\ZenvoraTidora\\\\browser\""'
check "window size" 'printf "%s" "$launch" | grep -qF -- "\"--window-size=840,560\""'
check "app mode" 'printf "%s" "$launch" | grep -qF -- "\"--app=$address\""'

# The walk pauses once it is done and waits for $work/quit before it asks the
# program to quit through the page.
HOME="$work/node-home" node "$here/tests/win/window_e2e.mjs" "$address" "$work" "$started_ms" \
  "$here/docs/window-wine.png" "${planted[@]}" &
node_pid=$!
for _ in $(seq 1 1500); do
  [ -f "$work/walked.json" ] && break
  kill -0 "$node_pid" 2>/dev/null || break
  sleep 0.2
done
if [ ! -f "$work/walked.json" ]; then
  wait "$node_pid" || true
  node_pid=""
  echo "FAILED: the walk through the page did not finish"
  cat "$work/program-stderr.log"
  exit 1
fi
secret="$(sed -n 's/.*"secret":"\([0-9a-f]*\)".*/\1/p' "$work/walked.json")"

check "restored files back on disk, unchanged" '[ "$(sha256sum "${planted[@]}" 2>/dev/null)" = "$planted_sums" ]'
check "young file never touched" '[ -f "$temp/today.tmp" ]'
check "no planted file left in the quarantine" \
  '[ -z "$(find "$prefix/drive_c/users" -path "*quarantine/*" -type f \( -name setup-cache.tmp -o -name shader.bin \))" ]'

# Memory with the page idle: the walk is over, only the heartbeat calls.
sleep 3
rss_of() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$1/status" 2>/dev/null; }
rss_kib=""
for pid in $(wine_pids ZenvoraTidora.exe); do
  rss_kib="${rss_kib:+$rss_kib, }pid $pid $(rss_of "$pid") KiB"
done
# For scale: every process of the prefix (wineserver, services, explorer, the
# stand-in, ...), the program among them.
prefix_processes=0 prefix_rss_kib=0
for pid in $(wine_pids ''); do
  value="$(rss_of "$pid")"
  prefix_processes=$((prefix_processes + 1))
  prefix_rss_kib=$((prefix_rss_kib + ${value:-0}))
done

# --- Bridge refusals --------------------------------------------------------
# Every refused request that names an operation names ClearCleanHistory: had
# it run, the walk's history row would be gone. After each refusal a valid
# GetCleanHistory must still answer with that row.
origin="http://127.0.0.1:$port"
base="http://127.0.0.1:$port"
call() { # method path body-file, then curl header arguments; prints "status<TAB>body"
  local method="$1" path="$2" body_file="$3"
  shift 3
  local out status body=()
  [ -z "$body_file" ] || body=(--data-binary "@$body_file")
  out="$(curl -sS --max-time 30 -o - -w '\n%{http_code}' -X "$method" "${body[@]}" "$@" "$base$path")" ||
    { printf '000\tcurl failed'; return 0; }
  status="${out##*$'\n'}"
  printf '%s\t%s' "$status" "${out%$'\n'*}"
}
printf '[]' >"$work/empty-args.json"
printf '{"nonce":"%s"}' "$nonce" >"$work/nonce.json"
{ printf '['; head -c $((1024 * 1024 - 1)) /dev/zero | tr '\0' ' '; printf ']'; } >"$work/oversized.json"
check "oversized body is 1 MiB + 1 byte" '[ "$(stat -c %s "$work/oversized.json")" -eq $((1024 * 1024 + 1)) ]'
json=(-H 'Content-Type: application/json')
session=(-H "X-Zenvora-Session: $secret")
wrong_secret="$(printf '%s' "$secret" | tr '0-9a-f' '1-9a-f0')"
other_port=$((port == 65535 ? port - 1 : port + 1))

printf '[20]' >"$work/history-args.json"
history_row() {
  local answer
  answer="$(call POST /api/GetCleanHistory "$work/history-args.json" -H "Origin: $origin" "${json[@]}" "${session[@]}")"
  [ "${answer%%$'\t'*}" = 200 ] && printf '%s' "$answer" | grep -qF '"result":[{"id":'
}
check "history row before the refusals" 'history_row'

# One request per row; each header column holds the value sent, "-" for none.
# name | status | Turkish refusal | method | path | body | Host | Origin | Content-Type | X-Zenvora-Session
refusals=(
  "no secret|401|oturum anahtarı geçersiz|POST|/api/ClearCleanHistory|empty-args.json|127.0.0.1:$port|$origin|application/json|-"
  "wrong secret|401|oturum anahtarı geçersiz|POST|/api/ClearCleanHistory|empty-args.json|127.0.0.1:$port|$origin|application/json|$wrong_secret"
  "reused nonce|403|başlatma anahtarı geçersiz ya da kullanılmış|POST|/session|nonce.json|127.0.0.1:$port|$origin|application/json|-"
  "Host localhost:PORT|403|istek tanınmayan bir adrese gönderildi|POST|/api/ClearCleanHistory|empty-args.json|localhost:$port|$origin|application/json|$secret"
  "Host of another port|403|istek tanınmayan bir adrese gönderildi|POST|/api/ClearCleanHistory|empty-args.json|127.0.0.1:$other_port|$origin|application/json|$secret"
  "Host of another name|403|istek tanınmayan bir adrese gönderildi|POST|/api/ClearCleanHistory|empty-args.json|zenvora.example:$port|$origin|application/json|$secret"
  "missing Origin|403|isteğin kaynağı tanınmadı|POST|/api/ClearCleanHistory|empty-args.json|127.0.0.1:$port|-|application/json|$secret"
  "foreign Origin|403|isteğin kaynağı tanınmadı|POST|/api/ClearCleanHistory|empty-args.json|127.0.0.1:$port|http://zenvora.example|application/json|$secret"
  "wrong content type|415|istek gövdesi JSON olmalı|POST|/api/ClearCleanHistory|empty-args.json|127.0.0.1:$port|$origin|text/plain|$secret"
  "body of 1 MiB + 1 byte|413||POST|/api/ClearCleanHistory|oversized.json|127.0.0.1:$port|$origin|application/json|$secret"
  "unknown operation|404|bilinmeyen işlem|POST|/api/ClearEverything|empty-args.json|127.0.0.1:$port|$origin|application/json|$secret"
  "GET on /api/GetDashboard|405|işlemler yalnızca POST ile çağrılır|GET|/api/GetDashboard|-|127.0.0.1:$port|$origin|-|$secret"
)
refusal_table=""
for row in "${refusals[@]}"; do
  IFS='|' read -r name want text method path body_name host request_origin content_type presented <<<"$row"
  headers=(-H "Host: $host")
  [ "$request_origin" = - ] || headers+=(-H "Origin: $request_origin")
  [ "$content_type" = - ] || headers+=(-H "Content-Type: $content_type")
  [ "$presented" = - ] || headers+=(-H "X-Zenvora-Session: $presented")
  body_file=""
  [ "$body_name" = - ] || body_file="$work/$body_name"
  answer="$(call "$method" "$path" "$body_file" "${headers[@]}")"
  status="${answer%%$'\t'*}"
  body="${answer#*$'\t'}"
  verdict="refused"
  if [ "$status" != "$want" ]; then verdict="WRONG STATUS"; fi
  if [ -n "$text" ] && ! printf '%s' "$body" | grep -qF -- "$text"; then verdict="WRONG ANSWER"; fi
  if printf '%s' "$body" | grep -qE '"(result|secret)"'; then verdict="ANSWERED"; fi
  if ! history_row; then verdict="HISTORY GONE OR BRIDGE DOWN"; fi
  refusal_table+="$(printf '  %-24s %s (want %s)  %-8s %s' "$name" "$status" "$want" "$verdict" "${body:0:80}")"$'\n'
  check "refusal: $name" '[ "$verdict" = refused ]'
done
foreign="$(curl -sS -D - -o /dev/null -X POST -H "Origin: http://zenvora.example" "${json[@]}" "${session[@]}" \
  --data-binary '[]' "$base/api/GetDashboard" || true)"
check "no CORS header for a foreign origin" '! printf "%s" "$foreign" | grep -qi "^access-control-"'

# --- GetDashboard round trip ------------------------------------------------
times=()
for _ in $(seq 1 21); do
  times+=("$(curl -sS -o /dev/null -w '%{time_total}' -X POST -H "Origin: $origin" "${json[@]}" "${session[@]}" \
    --data-binary '[]' "$base/api/GetDashboard")")
done
median_ms="$(printf '%s\n' "${times[@]}" | sort -n | sed -n '11p' | awk '{printf "%.1f", $1 * 1000}')"
range_ms="$(printf '%s\n' "${times[@]}" | sort -n | sed -n '1p;$p' | awk '{printf "%s%.1f", (NR > 1 ? "-" : ""), $1 * 1000}')"
dashboard_bytes="$(curl -sS -X POST -H "Origin: $origin" "${json[@]}" "${session[@]}" --data-binary '[]' \
  "$base/api/GetDashboard" | wc -c)"

# --- Addresses opened in the default browser --------------------------------
# A percent sign only as an escape, and nothing expanded on the way: the
# browser gets the address byte for byte or not at all.
open_url() { # address; prints "status<TAB>body"
  printf '["%s"]' "$1" >"$work/open-args.json"
  call POST /api/BrowserOpenURL "$work/open-args.json" -H "Origin: $origin" "${json[@]}" "${session[@]}"
}
plain_url='https://example.com/yardim?q=%C3%A7'
check "a variable in an address is refused" \
  '[ "$(open_url "https://example.com/?u=%USERNAME%&p=%PATH%")" = "$(printf "200\t{\"error\":\"yalnızca geçerli bir http ya da https adresi açılabilir\"}")" ]'
check "escapes that spell a variable's name are refused" \
  'open_url "https://example.com/%AB%CD" | grep -qF "ortam değişkeninin adını içeriyor"'
check "a plain address is opened" '[ "$(open_url "$plain_url")" = "$(printf "200\t{\"result\":null}")" ]'
for _ in $(seq 1 100); do
  [ -s "$opened_log" ] && break
  sleep 0.1
done
check "the browser got the address as sent, and only that one ($(tr '\n' ' ' <"$opened_log" 2>/dev/null))" \
  '[ "$(cat "$opened_log" 2>/dev/null)" = "$plain_url" ]'

# The proof above holds only if ClearCleanHistory, once it runs, takes the row:
# the same request with every header right does.
cleared="$(call POST /api/ClearCleanHistory "$work/empty-args.json" -H "Origin: $origin" "${json[@]}" "${session[@]}")"
check "a sound ClearCleanHistory runs and takes the row (answered: ${cleared//$'\t'/ })" \
  '[ "$cleared" = "$(printf "200\t{\"result\":null}")" ] && ! history_row'

# --- Quit through the page ---------------------------------------------------
check "the stand-in browser runs before Quit" '[ -n "$(wine_pids browser_stand_in.exe)" ]'
touch "$work/quit"
node_status=0
wait "$node_pid" || node_status=$?
node_pid=""
check "the walk through the page" '[ "$node_status" -eq 0 ]'
exit_code=""
for _ in $(seq 1 300); do
  if ! kill -0 "$program" 2>/dev/null; then
    exit_code=0
    wait "$program" || exit_code=$?
    break
  fi
  sleep 0.1
done
program_gone_ms="$(now_ms)"
check "Quit ends the program with 0" '[ "$exit_code" = 0 ]'
sleep 1
check "the job ended the stand-in browser" '[ -z "$(wine_pids browser_stand_in.exe)" ]'

walked="$(cat "$work/walked.json")"
field() { printf '%s' "$walked" | sed -n "s/.*\"$1\":\([0-9.]*\).*/\1/p"; }
echo "window under Wine, measured (not asserted):"
echo "  GetDashboard round trip through the bridge (curl time_total, 21 calls, $dashboard_bytes bytes):" \
  "median ${median_ms} ms, range ${range_ms} ms"
echo "  program start -> browser started with the address: $((addressed_ms - started_ms)) ms"
echo "  program start -> home screen painted with the service's data (Playwright): $(field homeShownAtMs) ms" \
  "(of which headless chromium launch $(field browserLaunchMs) ms; page's first-contentful-paint" \
  "$(field firstContentfulPaintMs) ms after navigation start)"
echo "  resident memory of ZenvoraTidora.exe with the page idle after the walk (VmRSS): ${rss_kib:-not found};" \
  "all $prefix_processes processes of the prefix together: $prefix_rss_kib KiB"
echo "  Quit asked -> program exited: $((program_gone_ms - $(cat "$work/quit-asked" 2>/dev/null || echo "$program_gone_ms"))) ms"
echo "bridge refusals:"
printf '%s' "$refusal_table"

if [ "$failures" -ne 0 ]; then
  echo "program stderr:"
  cat "$work/program-stderr.log"
  exit 1
fi
echo "the window under Wine: page walk, refusals, Quit and the job as expected"
