#!/usr/bin/env bash
# Discovery of a Chromium-based application by its layout, through the built
# cleaner's line mode under Wine: an Electron-like application planted in the
# prefix profile's Roaming folder is offered with its cache folders only,
# keeps them while a program of its name runs, and a clean into quarantine
# takes the caches and leaves its storage, cookies and settings in place. A
# look-alike without the layout is not offered at all. The same for old
# versions of a self-updating application in Local: its old version folder
# and downloaded packages are offered, kept while its program runs, and
# moved into quarantine, while the version in use, the updater, its list and
# the settings stay; version folders without an updater are no such layout.
set -euo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
owner_stand_in="${2:?path to browser_stand_in.exe (runs as the application until killed)}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"

. "$here/scripts/lib/wine-env.sh"
local_appdata="$(wine_local_appdata "$prefix")" || { echo "no AppData\Local in $prefix"; exit 1; }
roaming="$(dirname "$local_appdata")/Roaming"
app="$roaming/ZvChat"
lookalike="$roaming/ZvLookalike"
notes="$local_appdata/ZvNotes"
versions_lookalike="$local_appdata/ZvVersions"
work="$prefix/drive_c/tidora-chromium-discovery"
owner_pid=""
notes_pid=""
stop_owners() {
  for pid in $owner_pid $notes_pid; do
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  owner_pid=""
  notes_pid=""
}
cleanup() {
  stop_owners
  rm -rf "$app" "$lookalike" "$notes" "$versions_lookalike" "$work"
}
trap cleanup EXIT
cleanup
mkdir -p "$work"

plant() { # path, bytes
  mkdir -p "$(dirname "$1")"
  head -c "$2" /dev/zero >"$1"
}
caches=("Cache/Cache_Data/f_000001" "Code Cache/js/index" "GPUCache/data_0" "Service Worker/CacheStorage/abc/index"
        "Service Worker/ScriptCache/index")
kept=("Local State" "Preferences" "Local Storage/leveldb/000003.log" "IndexedDB/https_chat_0.indexeddb.leveldb/LOG"
      "Session Storage/CURRENT" "Network/Cookies" "Cookies" "databases/Databases.db" "blob_storage/a/1"
      "Service Worker/Database/CURRENT" "Extensions/ext/manifest.json")
plant "$app/${caches[0]}" 2000
plant "$app/${caches[1]}" 1000
plant "$app/${caches[2]}" 500
plant "$app/${caches[3]}" 300
plant "$app/${caches[4]}" 200
for f in "${kept[@]}"; do plant "$app/$f" 300; done
plant "$lookalike/Preferences" 10
plant "$lookalike/Cache/page" 4000
# A self-updating application: 1.10.0 in use (numbers, not letters, order
# the versions), 1.9.0 left behind, two downloaded packages.
old_files=("app-1.9.0/ZvNotes.exe" "app-1.9.0/resources/app.asar" "packages/ZvNotes-1.9.0-full.nupkg"
           "packages/ZvNotes-1.10.0-full.nupkg")
notes_kept=("Update.exe" "ZvNotes.exe" "settings.json" "app-1.10.0/ZvNotes.exe" "app-1.10.0/resources/app.asar"
            "packages/RELEASES")
plant "$notes/app-1.9.0/ZvNotes.exe" 1000
plant "$notes/app-1.9.0/resources/app.asar" 2000
plant "$notes/packages/ZvNotes-1.9.0-full.nupkg" 300
plant "$notes/packages/ZvNotes-1.10.0-full.nupkg" 400
for f in Update.exe ZvNotes.exe settings.json app-1.10.0/ZvNotes.exe app-1.10.0/resources/app.asar; do
  plant "$notes/$f" 200
done
printf '%s ZvNotes-1.9.0-full.nupkg 300\r\n%s ZvNotes-1.10.0-full.nupkg 400\r\n' \
  aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb >"$notes/packages/RELEASES"
# Version folders and a package, but no updater beside them.
plant "$versions_lookalike/app-1.0.0/ZvVersions.exe" 100
plant "$versions_lookalike/app-2.0.0/ZvVersions.exe" 100
find "$app" "$lookalike" -type f -exec touch -d '3 days ago' {} +
find "$notes" "$versions_lookalike" -type f -exec touch -d '10 days ago' {} +

key="app_cache_roaming_zvchat"
notes_key="old_app_versions_zvnotes"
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
cp "$owner_stand_in" "$work/ZvNotes.exe"
TIDORA_BROWSER_LOG='C:\tidora-chromium-discovery\notes-started.log' \
  "$here/scripts/wine-run.sh" "$work/ZvNotes.exe" </dev/null >/dev/null 2>&1 &
notes_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/owner-started.log" ] && [ -s "$work/notes-started.log" ] && break
  sleep 0.1
done
running="$(one_shot '{"id":1,"method":"BeginAnalysis"}' "{\"id\":2,\"method\":\"Analyze\",\"params\":[[\"$key\"]]}" \
  "{\"id\":3,\"method\":\"Analyze\",\"params\":[[\"$notes_key\"]]}")"
stop_owners
check "the running owner keeps its caches" \
  'answer "$running" 2 | grep -qF "\"items\":[],\"totalBytes\":0,\"totalFiles\":0," &&
   answer "$running" 2 | grep -qF "\"warnings\":[\"ZvChat önbelleği: ZvChat çalıştığı için atlandı; program kapandıktan sonra yeniden deneyin.\"]"'
check "the running program keeps the old versions" \
  'answer "$running" 3 | grep -qF "\"items\":[],\"totalBytes\":0,\"totalFiles\":0," &&
   answer "$running" 3 | grep -qF "\"warnings\":[\"ZvNotes eski sürümleri: ZvNotes.exe çalıştığı için atlandı; program kapandıktan sonra yeniden deneyin.\"]"'

coproc CLEANER { "$here/scripts/wine-run.sh" "$exe" --stdio 2>/dev/null; }
ask() { printf '%s\n' "$1" >&"${CLEANER[1]}"; IFS= read -r reply <&"${CLEANER[0]}"; printf '%s' "${reply%$'\r'}"; }
ask '{"id":1,"method":"BeginAnalysis"}' >/dev/null
analysis="$(ask "{\"id\":2,\"method\":\"Analyze\",\"params\":[[\"$key\"]]}")"
lookalike_answer="$(ask '{"id":3,"method":"Analyze","params":[["app_cache_roaming_zvlookalike"]]}')"
plan="$(ask "{\"id\":4,\"method\":\"PlanClean\",\"params\":[{\"ruleKeys\":[\"$key\"],\"quarantine\":true}]}")"
plan_id="$(printf '%s' "$plan" | sed -n 's/.*"result":{"id":"\(plan-[0-9a-f]*\)".*/\1/p')"
clean="$(ask "{\"id\":5,\"method\":\"Clean\",\"params\":[{\"ruleKeys\":[\"$key\"],\"quarantine\":true,\"planId\":\"$plan_id\"}]}")"
notes_analysis="$(ask "{\"id\":6,\"method\":\"Analyze\",\"params\":[[\"$notes_key\"]]}")"
versions_lookalike_answer="$(ask '{"id":7,"method":"Analyze","params":[["old_app_versions_zvversions"]]}')"
notes_plan="$(ask "{\"id\":8,\"method\":\"PlanClean\",\"params\":[{\"ruleKeys\":[\"$notes_key\"],\"quarantine\":true}]}")"
notes_plan_id="$(printf '%s' "$notes_plan" | sed -n 's/.*"result":{"id":"\(plan-[0-9a-f]*\)".*/\1/p')"
notes_clean="$(ask "{\"id\":9,\"method\":\"Clean\",\"params\":[{\"ruleKeys\":[\"$notes_key\"],\"quarantine\":true,\"planId\":\"$notes_plan_id\"}]}")"
# The jobs go, so that the tests after this one find the prefix's quarantine
# as it was.
purges=""
for job in $(printf '%s\n%s' "$clean" "$notes_clean" | grep -o '"rollbackId":"rollback-[0-9a-f]*"' | sort -u | sed 's/.*"\(rollback-[0-9a-f]*\)"/\1/'); do
  purges+="$(ask "{\"id\":10,\"method\":\"PurgeQuarantine\",\"params\":[\"$job\"]}")"$'\n'
done
exec {CLEANER[1]}>&-
wait "$CLEANER_PID" 2>/dev/null || true

paths="$(printf '%s' "$analysis" | grep -o '"path":"[^"]*"' | sed 's/.*\\\\//; s/"$//' | tr '\n' '|')"
check "only the cache folders are offered (got $paths)" '[ "$paths" = "Cache|Code Cache|GPUCache|CacheStorage|ScriptCache|" ]'
check "their files are counted" 'printf "%s" "$analysis" | grep -qF "\"totalBytes\":4000,\"totalFiles\":5,"'
check "the analysis says nothing else" 'printf "%s" "$analysis" | grep -qF "\"warnings\":[],\"kept\":[]}}"'
check "the look-alike is no rule" 'printf "%s" "$lookalike_answer" | grep -qF "\"error\":\"geçersiz veya mevcut olmayan temizlik hedefi\""'
check "the plan moves five files into quarantine" 'printf "%s" "$plan" | grep -qF "\"totalBytes\":4000,\"totalFiles\":5,\"requiresElevation\":false,\"reversible\":true"'
check "the clean moved five files" 'printf "%s" "$clean" | grep -qF "\"message\":\"5 dosya karantinaya taşındı.\""'
for f in "${caches[@]}"; do check "the cache file $f went" '[ ! -e "$app/$f" ]'; done
for f in "${kept[@]}"; do check "the kept file $f stayed" '[ -f "$app/$f" ] && [ "$(stat -c %s "$app/$f")" = 300 ]'; done
check "the look-alike's files stayed" '[ -f "$lookalike/Cache/page" ] && [ -f "$lookalike/Preferences" ]'
notes_paths="$(printf '%s' "$notes_analysis" | grep -o '"path":"[^"]*"' | sed 's/.*ZvNotes\\\\//; s/"$//' | LC_ALL=C sort | tr '\n' '|')"
check "the old version and the two packages are offered (got $notes_paths)" \
  '[ "$notes_paths" = "app-1.9.0|packages\\\\ZvNotes-1.10.0-full.nupkg|packages\\\\ZvNotes-1.9.0-full.nupkg|" ]'
check "their files are counted" 'printf "%s" "$notes_analysis" | grep -qF "\"totalBytes\":3700,\"totalFiles\":4,"'
check "version folders without an updater are no rule" \
  'printf "%s" "$versions_lookalike_answer" | grep -qF "\"error\":\"geçersiz veya mevcut olmayan temizlik hedefi\""'
check "the old versions plan moves four files into quarantine" \
  'printf "%s" "$notes_plan" | grep -qF "\"totalBytes\":3700,\"totalFiles\":4,\"requiresElevation\":false,\"reversible\":true"'
check "the old versions clean moved four files" 'printf "%s" "$notes_clean" | grep -qF "\"deletedFiles\":4,"'
for f in "${old_files[@]}"; do check "the old file $f went" '[ ! -e "$notes/$f" ]'; done
for f in "${notes_kept[@]}"; do check "the file $f of the version in use stayed" '[ -f "$notes/$f" ]'; done
check "the look-alike versions stayed" '[ -f "$versions_lookalike/app-1.0.0/ZvVersions.exe" ]'
check "both jobs were purged" '[ "$(printf "%s" "$purges" | grep -c "\"ok\":true")" = 2 ]'

if [ "$failures" -ne 0 ]; then
  printf 'running: %s\nanalysis: %s\nlook-alike: %s\nplan: %s\nclean: %s\n' "$running" "$analysis" "$lookalike_answer" "$plan" "$clean"
  printf 'old versions: %s\nversions look-alike: %s\nplan: %s\nclean: %s\n' "$notes_analysis" "$versions_lookalike_answer" \
    "$notes_plan" "$notes_clean"
  exit 1
fi
echo "A Chromium-based application and a self-updating one found by their layout under Wine: each kept whole while its program ran; only the caches, and only the old version with the downloaded packages, offered and moved into quarantine; storage, the version in use, the updater and the settings kept"
