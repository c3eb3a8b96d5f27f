#!/usr/bin/env bash
# Discovery of a Chromium-based application by its layout, through the built
# cleaner's line mode under Wine: an Electron-like application planted in the
# prefix profile's Roaming folder is offered with its cache folders only,
# keeps them while a program of its name runs, and a clean into quarantine
# takes the caches and leaves its storage, cookies and settings in place. A
# look-alike without the layout is not offered at all.
set -euo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
owner_stand_in="${2:?path to browser_stand_in.exe (runs as the application until killed)}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"

local_appdata="$(find "$prefix/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Local' | head -n 1)"
[ -n "$local_appdata" ] || { echo "no AppData\\Local in $prefix"; exit 1; }
roaming="$(dirname "$local_appdata")/Roaming"
app="$roaming/ZvChat"
lookalike="$roaming/ZvLookalike"
work="$prefix/drive_c/tidora-chromium-discovery"
owner_pid=""
cleanup() {
  if [ -n "$owner_pid" ]; then
    kill -KILL "$owner_pid" 2>/dev/null || true
    wait "$owner_pid" 2>/dev/null || true
  fi
  rm -rf "$app" "$lookalike" "$work"
}
trap cleanup EXIT
cleanup
mkdir -p "$work"

plant() { # path, bytes
  mkdir -p "$(dirname "$1")"
  head -c "$2" /dev/zero >"$1"
}
caches=("Cache/Cache_Data/f_000001" "Code Cache/js/index" "GPUCache/data_0")
kept=("Local State" "Preferences" "Local Storage/leveldb/000003.log" "IndexedDB/https_chat_0.indexeddb.leveldb/LOG"
      "Session Storage/CURRENT" "Network/Cookies" "Cookies" "databases/Databases.db" "blob_storage/a/1"
      "Service Worker/CacheStorage/abc/index" "Service Worker/ScriptCache/index" "Extensions/ext/manifest.json")
plant "$app/${caches[0]}" 2000
plant "$app/${caches[1]}" 1000
plant "$app/${caches[2]}" 500
for f in "${kept[@]}"; do plant "$app/$f" 300; done
plant "$lookalike/Preferences" 10
plant "$lookalike/Cache/page" 4000
find "$app" "$lookalike" -type f -exec touch -d '3 days ago' {} +

key="app_cache_roaming_zvchat"
one_shot() { printf '%s\n' "$@" | "$here/scripts/wine-run.sh" "$exe" --stdio 2>/dev/null | tr -d '\r'; }
failures=0
check() { # description, command
  if ! eval "$2"; then
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}
answer() { printf '%s\n' "$1" | grep -F "{\"id\":$2,"; }

# While a program of the application's name runs, its caches are kept.
cp "$owner_stand_in" "$work/ZvChat.exe"
TIDORA_BROWSER_LOG='C:\tidora-chromium-discovery\owner-started.log' \
  "$here/scripts/wine-run.sh" "$work/ZvChat.exe" </dev/null >/dev/null 2>&1 &
owner_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/owner-started.log" ] && break
  sleep 0.1
done
running="$(one_shot '{"id":1,"method":"BeginAnalysis"}' "{\"id\":2,\"method\":\"Analyze\",\"params\":[[\"$key\"]]}")"
kill -KILL "$owner_pid"
wait "$owner_pid" 2>/dev/null || true
owner_pid=""
check "the running owner keeps its caches" \
  'answer "$running" 2 | grep -qF "\"items\":[],\"totalBytes\":0,\"totalFiles\":0," &&
   answer "$running" 2 | grep -qF "\"warnings\":[\"Uygulama Cache: ZvChat: ZvChat çalıştığı için atlandı; program kapandıktan sonra yeniden deneyin.\"]"'

coproc CLEANER { "$here/scripts/wine-run.sh" "$exe" --stdio 2>/dev/null; }
ask() { printf '%s\n' "$1" >&"${CLEANER[1]}"; IFS= read -r reply <&"${CLEANER[0]}"; printf '%s' "${reply%$'\r'}"; }
ask '{"id":1,"method":"BeginAnalysis"}' >/dev/null
analysis="$(ask "{\"id\":2,\"method\":\"Analyze\",\"params\":[[\"$key\"]]}")"
lookalike_answer="$(ask '{"id":3,"method":"Analyze","params":[["app_cache_roaming_zvlookalike"]]}')"
plan="$(ask "{\"id\":4,\"method\":\"PlanClean\",\"params\":[{\"ruleKeys\":[\"$key\"],\"quarantine\":true}]}")"
plan_id="$(printf '%s' "$plan" | sed -n 's/.*"result":{"id":"\(plan-[0-9a-f]*\)".*/\1/p')"
clean="$(ask "{\"id\":5,\"method\":\"Clean\",\"params\":[{\"ruleKeys\":[\"$key\"],\"quarantine\":true,\"planId\":\"$plan_id\"}]}")"
exec {CLEANER[1]}>&-
wait "$CLEANER_PID" 2>/dev/null || true

paths="$(printf '%s' "$analysis" | grep -o '"path":"[^"]*"' | sed 's/.*\\\\//; s/"$//' | tr '\n' '|')"
check "only the three cache folders are offered (got $paths)" '[ "$paths" = "Cache|Code Cache|GPUCache|" ]'
check "their files are counted" 'printf "%s" "$analysis" | grep -qF "\"totalBytes\":3500,\"totalFiles\":3,"'
check "the analysis says nothing else" 'printf "%s" "$analysis" | grep -qF "\"warnings\":[],\"kept\":[]}}"'
check "the look-alike is no rule" 'printf "%s" "$lookalike_answer" | grep -qF "\"error\":\"geçersiz veya mevcut olmayan temizlik hedefi\""'
check "the plan moves three files into quarantine" 'printf "%s" "$plan" | grep -qF "\"totalBytes\":3500,\"totalFiles\":3,\"requiresElevation\":false,\"reversible\":true"'
check "the clean moved three files" 'printf "%s" "$clean" | grep -qF "\"message\":\"3 dosya karantinaya taşındı.\""'
for f in "${caches[@]}"; do check "the cache file $f went" '[ ! -e "$app/$f" ]'; done
for f in "${kept[@]}"; do check "the kept file $f stayed" '[ -f "$app/$f" ] && [ "$(stat -c %s "$app/$f")" = 300 ]'; done
check "the look-alike's files stayed" '[ -f "$lookalike/Cache/page" ] && [ -f "$lookalike/Preferences" ]'

if [ "$failures" -ne 0 ]; then
  printf 'running: %s\nanalysis: %s\nlook-alike: %s\nplan: %s\nclean: %s\n' "$running" "$analysis" "$lookalike_answer" "$plan" "$clean"
  exit 1
fi
echo "A Chromium-based application found by its layout under Wine: its caches kept while it ran, only they offered and moved into quarantine, its storage kept"
