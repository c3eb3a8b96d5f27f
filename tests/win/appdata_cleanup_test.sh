#!/usr/bin/env bash
# The AppData inventory through the built cleaner under Wine, on a profile
# planted in the throwaway prefix: each kind of folder gets its
# classification, and a running Code.exe makes the editor's folder active.
# The installed-software evidence must be complete, or no leftover could be
# selected: the four Uninstall views exist (empty ones are made for the run)
# and a stand-in in PowerShell's place answers the package query with an
# empty list.
set -euo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
code_stand_in="${2:?path to browser_stand_in.exe (runs as Code.exe until killed)}"
appx_stand_in="${3:?path to appx_stand_in.exe (answers the package query)}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"

local_appdata="$(find "$prefix/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Local' | head -n 1)"
roaming="$(find "$prefix/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Roaming' | head -n 1)"
work="$prefix/drive_c/tidora-appdata-cleanup"
code="$roaming/Code"
old_tool="$local_appdata/ZvOldTool"
fresh_tool="$local_appdata/ZvFreshTool"
browserish="$roaming/ZvBrowserish"
packages="$local_appdata/Packages"
package="$packages/Zv.Sample_1a2b3c4d5e6f7"
chrome="$local_appdata/Google/Chrome"
cache="$chrome/User Data/Default/Cache"
# The history database is shared with the other tests of the prefix, whose
# checks count its rows: it is put back as it was.
database="$roaming/ZenvoraTidora/cleaner.db"
made_packages=0
[ -d "$packages" ] || made_packages=1
made_google=0
[ -d "$local_appdata/Google" ] || made_google=1
code_pid=""
powershell="$prefix/drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe"
uninstall='Software\Microsoft\Windows\CurrentVersion\Uninstall'
made_keys=()

cleanup() {
  if [ -n "$code_pid" ]; then
    kill -KILL "$code_pid" 2>/dev/null || true
    wait "$code_pid" 2>/dev/null || true
  fi
  rm -rf "$work" "$code" "$old_tool" "$fresh_tool" "$browserish" "$package" "$chrome" "$roaming/Microsoft/ZvProbe"
  if [ "$made_packages" -eq 1 ]; then rm -rf "$packages"; fi
  if [ "$made_google" -eq 1 ]; then rm -rf "$local_appdata/Google"; fi
  rm -f "$database" "$database-journal"
  if [ -f "$work.cleaner.db" ]; then mv "$work.cleaner.db" "$database"; fi
  rm -f "$powershell"
  if [ -f "$work.powershell.exe" ]; then mv "$work.powershell.exe" "$powershell"; fi
  local key
  for key in "${made_keys[@]}"; do
    "$here/scripts/wine-run.sh" reg delete "${key% *}" "${key##* }" /f >/dev/null 2>&1 || true
  done
}
trap cleanup EXIT
rm -rf "$work" "$work.cleaner.db" "$work.powershell.exe"
mkdir -p "$work"
if [ -f "$database" ]; then cp "$database" "$work.cleaner.db"; fi
for view in /reg:64 /reg:32; do
  for hive in HKLM HKCU; do
    if ! "$here/scripts/wine-run.sh" reg query "$hive\\$uninstall" "$view" >/dev/null 2>&1; then
      "$here/scripts/wine-run.sh" reg add "$hive\\$uninstall" "$view" /f >/dev/null 2>&1
      made_keys+=("$hive\\$uninstall $view")
    fi
  done
done
mkdir -p "$(dirname "$powershell")"
if [ -f "$powershell" ]; then mv "$powershell" "$work.powershell.exe"; fi
cp "$appx_stand_in" "$powershell"
export TIDORA_DLL_OVERRIDES="powershell.exe=n" TIDORA_APPX_STAND_IN=sleep TIDORA_STAND_IN_SLEEP_SECONDS=0

# file path, bytes: a file whose content names it, padded to the size.
plant_file() {
  mkdir -p "$(dirname "$1")"
  { printf 'content of %s\n' "${1#"$prefix"/}"; head -c "$2" /dev/zero | tr '\0' 'z'; } >"$1"
}
# folder, age: the folder and everything in it last changed that long ago.
age_tree() {
  find "$1" -exec touch -d "$2" {} +
}

# The editor's folder with no editor installed: removed application data.
plant_file "$code/User/settings.json" 40
plant_file "$code/User/globalStorage/storage.json" 300
plant_file "$code/logs/20260101/main.log" 2000
# Untouched for 200 days and over 1 MiB, owned by nothing: a review candidate.
plant_file "$old_tool/data/blob.bin" 1200000
plant_file "$old_tool/index.dat" 100
age_tree "$old_tool" '200 days ago'
# As large, but changed yesterday: kept as unknown.
plant_file "$fresh_tool/blob.bin" 1200000
age_tree "$fresh_tool" '1 day ago'
# Old and large, but with a user-data marker deep inside.
plant_file "$browserish/profile-a/store.bin" 1200000
plant_file "$browserish/profile-a/Network/Cookies" 500
age_tree "$browserish" '200 days ago'
# Roaming\Microsoft is the prefix's own; it holds at least Windows\Templates.
plant_file "$roaming/Microsoft/ZvProbe/probe.bin" 100
# A package data folder that no installed package owns.
plant_file "$package/TempState/state.bin" 100
# A Chrome profile cache that the catalog finds when the cleaner starts.
plant_file "$cache/Cache_Data/data_0" 8192
plant_file "$cache/Cache_Data/data_1" 4096
plant_file "$cache/Cache_Data/f_000001" 30000

ask_once() { # request lines: the answers of one cleaner session, without carriage returns
  printf '%s\n' "$@" | "$here/scripts/wine-run.sh" "$exe" --stdio 2>/dev/null | tr -d '\r'
}
# The inventory item with this name (and optionally this scope), as one JSON object.
item() { # answer, name, [scope as in the JSON text]
  local found
  found="$(printf '%s' "$1" | grep -o '{"id":"appdata-item-[0-9a-f]*","name":"'"$2"'",[^}]*}' || true)"
  if [ -n "${3:-}" ]; then found="$(printf '%s\n' "$found" | grep -F "\"scope\":\"$3\"" || true)"; fi
  printf '%s' "$found"
}

failures=0
check() { # description, condition
  if ! eval "$2"; then echo "FAILED: $1"; failures=$((failures + 1)); fi
}
has() { printf '%s' "$1" | grep -qF -- "$2"; }
fields() { # item, expected field texts...
  local object="$1" field
  shift
  [ -n "$object" ] || return 1
  for field in "$@"; do has "$object" "$field" || return 1; done
}

inventory="$(ask_once '{"id":1,"method":"AnalyzeAppDataInventory"}')"
echo "[wine] inventory: $(printf '%s' "$inventory" | grep -o '"installedEvidenceCount":[0-9]*,"desktopEvidenceCount":[0-9]*,"packagedEvidenceCount":[0-9]*') warnings: $(printf '%s' "$inventory" | grep -o '"warnings":\[[^]]*\]}}$' || true)"
check "the evidence is complete: no warnings" 'has "$inventory" "\"warnings\":[]}}"'
code_item="$(item "$inventory" Code Roaming)"
old_item="$(item "$inventory" ZvOldTool Local)"
fresh_item="$(item "$inventory" ZvFreshTool Local)"
browserish_item="$(item "$inventory" ZvBrowserish Roaming)"
microsoft_item="$(item "$inventory" Microsoft Roaming)"
package_item="$(item "$inventory" Zv.Sample_1a2b3c4d5e6f7 'Local\\Packages')"
cache_item="$(item "$inventory" 'Google Chrome Cache')"
cache_path_json='Google\\Chrome\\User Data\\Default\\Cache","scope":"Local","sizeBytes":'
check "Code is removed application data" 'fields "$code_item" "\"fileCount\":3," "\"classification\":\"removed_app_data\",\"confidence\":85,\"matchedSoftware\":[],\"reasons\":[\"Visual Studio Code için kurulum kaydı veya çalışan işlem bulunamadı; bilinen AppData klasörü kaldırılmış uygulama verisi olarak eşleşti.\",\"Klasör yerel proje veya kullanıcı ayarı içerebilir; yalnızca geri alınabilir karantinaya taşınabilir.\"],\"warnings\":[],\"scanComplete\":true,\"deletionAllowed\":false,\"selectable\":true,\"recommendedAction\":\"quarantine_leftover\""'
check "the old folder is a review candidate" 'fields "$old_item" "\"fileCount\":2," "\"classification\":\"review\",\"confidence\":55," "\"reasons\":[\"En az 90 gündür etkinlik görünmüyor.\",\"Kurulu yazılım, paket veya çalışan işlem için doğrudan eşleşme bulunamadı.\",\"Bu yalnızca inceleme adayıdır; otomatik silme kanıtı değildir.\"],\"warnings\":[],\"scanComplete\":true,\"deletionAllowed\":false,\"selectable\":true,\"recommendedAction\":\"quarantine_leftover\""'
check "the old folder is at least 200 days old" '[ "$(printf "%s" "$old_item" | sed -n "s/.*\"ageDays\":\([0-9]*\),.*/\1/p")" -ge 199 ]'
check "the recent folder is kept as unknown" 'fields "$fresh_item" "\"ageDays\":1," "\"classification\":\"unknown\",\"confidence\":25,\"matchedSoftware\":[],\"reasons\":[\"Güvenilir sahiplik kanıtı bulunamadı; klasör artık olarak kabul edilmedi.\"],\"warnings\":[],\"scanComplete\":true,\"deletionAllowed\":false,\"selectable\":false,\"recommendedAction\":\"\""'
check "the folder with Cookies is unknown with the marker warning" 'fields "$browserish_item" "\"classification\":\"unknown\",\"confidence\":10," "\"warnings\":[\"Korunan veri işaretleri: Cookies\"],\"scanComplete\":true,\"deletionAllowed\":false,\"selectable\":false,\"recommendedAction\":\"\""'
check "Roaming\\Microsoft is protected, not scanned" 'fields "$microsoft_item" "\"sizeBytes\":0,\"fileCount\":0," "\"classification\":\"protected\",\"confidence\":100,\"matchedSoftware\":[],\"reasons\":[\"Windows, ortak uygulama altyapısı veya bu temizleyicinin kendi veri kapsayıcısıdır; boyut taraması bilinçli olarak atlandı.\"],\"warnings\":[],\"scanComplete\":false,\"deletionAllowed\":false,\"selectable\":false"'
check "the package data folder without an owner is protected" 'fields "$package_item" "\"classification\":\"protected\",\"confidence\":100,\"matchedSoftware\":[],\"reasons\":[\"MSIX/AppX paket verisi genel AppData artığı olarak işlenmez.\"],\"warnings\":[\"Paket klasörü LocalState veya LocalCache altında kalıcı kullanıcı verisi içerebilir; seçim kapatıldı.\"],\"scanComplete\":true,\"deletionAllowed\":false,\"selectable\":false"'
check "the Packages folder itself is no item" '[ -z "$(item "$inventory" Packages Local)" ]'
check "the Chrome cache is a safe cache" 'fields "$cache_item" "$cache_path_json" "\"fileCount\":3," "\"classification\":\"safe_cache\",\"confidence\":100,\"matchedSoftware\":[],\"reasons\":[\"Backend kataloğundaki uygulamaya özel, yeniden oluşturulabilir cache yoluyla tam eşleşme bulundu.\"],\"warnings\":[],\"scanComplete\":true,\"deletionAllowed\":true,\"selectable\":true,\"recommendedAction\":\"delete_cache\""'

# A program named Code.exe runs in the prefix: the folder is the running editor's.
cp "$code_stand_in" "$work/Code.exe"
TIDORA_BROWSER_LOG='C:\tidora-appdata-cleanup\code-started.log' \
  "$here/scripts/wine-run.sh" "$work/Code.exe" </dev/null >/dev/null 2>&1 &
code_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/code-started.log" ] && break
  sleep 0.1
done
active="$(ask_once '{"id":2,"method":"AnalyzeAppDataInventory"}')"
kill -KILL "$code_pid"
wait "$code_pid" 2>/dev/null || true
code_pid=""
active_item="$(item "$active" Code Roaming)"
check "the stand-in started" '[ -s "$work/code-started.log" ]'
check "Code is active while Code.exe runs" 'fields "$active_item" "\"classification\":\"active\",\"confidence\":90,\"matchedSoftware\":[],\"reasons\":[\"Aynı kimlikte çalışan bir işlem görüldü.\"],\"warnings\":[],\"scanComplete\":true,\"deletionAllowed\":false,\"selectable\":false,\"recommendedAction\":\"\""'

if [ "$failures" -ne 0 ]; then
  printf 'items:\n%s\n' "$code_item" "$old_item" "$fresh_item" "$browserish_item" "$microsoft_item" "$package_item" \
    "$cache_item" "$active_item"
  printf 'inventory (first 3000 characters):\n%s\n' "${inventory:0:3000}"
  exit 1
fi
echo "AppData inventory under Wine: every planted folder classified as expected, Code active while Code.exe runs"
