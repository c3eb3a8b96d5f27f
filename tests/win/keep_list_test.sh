#!/usr/bin/env bash
# The keep list through the built cleaner under Wine: entries set in line
# mode (one spelled with other letter case and separators, one refused), an
# analysis that shows what they keep, a clean that leaves it on disk, a plan
# the list changed after, the settings file beside the history, and a damaged
# settings file that gives the defaults and one warning.
set -euo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"

. "$here/scripts/lib/wine-env.sh"
local_appdata="$(wine_local_appdata "$prefix")" || { echo "no AppData\Local in $prefix"; exit 1; }
user="$(basename "$(dirname "$(dirname "$local_appdata")")")"
state="$(dirname "$local_appdata")/Roaming/ZenvoraTidora"
temp="$local_appdata/Temp/zv-keep"
# The list must not outlive this test: later tests of the prefix clean Temp.
cleanup() { rm -rf "$temp"; rm -f "$state"/settings.json*; }
trap cleanup EXIT
cleanup
mkdir -p "$temp/Keep/empty" "$temp/sub"
head -c 1000 /dev/zero >"$temp/old.tmp"
head -c 300 /dev/zero >"$temp/Keep/k.tmp"
head -c 200 /dev/zero >"$temp/sub/drawing.PSD"
touch -d '3 days ago' "$temp/old.tmp" "$temp/Keep/k.tmp" "$temp/sub/drawing.PSD"

coproc CLEANER { "$here/scripts/wine-run.sh" "$exe" --stdio 2>/dev/null; }
ask() { printf '%s\n' "$1" >&"${CLEANER[1]}"; IFS= read -r answer <&"${CLEANER[0]}"; printf '%s' "${answer%$'\r'}"; }

added="$(ask "{\"id\":1,\"method\":\"AddKeepEntry\",\"params\":[{\"kind\":\"folder\",\"value\":\"c:/USERS/$user/appdata/local/temp//ZV-KEEP/keep/\"}]}")"
pattern="$(ask '{"id":2,"method":"AddKeepEntry","params":[{"kind":"files","value":"*.psd"}]}')"
refused="$(ask '{"id":3,"method":"AddKeepEntry","params":[{"kind":"folder","value":"Temp\\Keep"}]}')"
analysis="$(ask '{"id":4,"method":"Analyze","params":[["user_temp"]]}')"
plan="$(ask '{"id":5,"method":"PlanClean","params":[{"ruleKeys":["user_temp"]}]}')"
plan_id="$(printf '%s' "$plan" | sed -n 's/.*"result":{"id":"\(plan-[0-9a-f]*\)".*/\1/p')"
clean="$(ask "{\"id\":6,\"method\":\"Clean\",\"params\":[{\"ruleKeys\":[\"user_temp\"],\"planId\":\"$plan_id\"}]}")"
head -c 1000 /dev/zero >"$temp/old-again.tmp"
touch -d '3 days ago' "$temp/old-again.tmp"
plan2="$(ask '{"id":7,"method":"PlanClean","params":[{"ruleKeys":["user_temp"]}]}')"
plan2_id="$(printf '%s' "$plan2" | sed -n 's/.*"result":{"id":"\(plan-[0-9a-f]*\)".*/\1/p')"
kept_rule="$(ask '{"id":8,"method":"AddKeepEntry","params":[{"kind":"rule","value":"user_temp"}]}')"
changed="$(ask "{\"id\":9,\"method\":\"Clean\",\"params\":[{\"ruleKeys\":[\"user_temp\"],\"planId\":\"$plan2_id\"}]}")"
settings="$(ask '{"id":10,"method":"GetSettings"}')"
exec {CLEANER[1]}>&-
wait "$CLEANER_PID" || true
file="$(cat "$state/settings.json" 2>/dev/null || echo missing)"
old_again_after="$([ -e "$temp/old-again.tmp" ] && echo present || echo gone)"

# A damaged settings file: the defaults, the file set aside, one warning.
printf '{"version":1,"keep":[{"kind":' >"$state/settings.json"
second="$(printf '%s\n' '{"id":1,"method":"GetSettings"}' '{"id":2,"method":"GetDashboard"}' '{"id":3,"method":"GetDashboard"}' \
  | "$here/scripts/wine-run.sh" "$exe" --stdio 2>/dev/null | tr -d '\r')"
aside="$(find "$state" -maxdepth 1 -name 'settings.json.damaged-*' | wc -l)"

failures=0
check() { # description, text, fragment
  if ! printf '%s' "$2" | grep -qF -- "$3"; then
    echo "$1 lacks: $3"
    echo "  got: $2"
    failures=$((failures + 1))
  fi
}
check_not() { # description, text, fragment
  if printf '%s' "$2" | grep -qF -- "$3"; then
    echo "$1 has: $3"
    failures=$((failures + 1))
  fi
}
keep_folder="c:\\\\USERS\\\\$user\\\\appdata\\\\local\\\\temp\\\\ZV-KEEP\\\\keep"
check "added" "$added" "{\"id\":1,\"result\":{\"keep\":[{\"kind\":\"folder\",\"value\":\"$keep_folder\"}],\"warnings\":[],\"quarantineRetentionDays\":30,\"retentionNoticeAt\":\"\",\"quarantineLowSpaceGigabytes\":0,\"categoryMinimumAges\":[],\"schedule\":{\"frequency\":\"off\",\"whenLowSpace\":false,\"lowSpaceThresholdMiB\":10240,\"ruleKeys\":[]}}}"
check "pattern" "$pattern" '{"kind":"files","value":"*.psd"}],"warnings":[],"quarantineRetentionDays":30,"retentionNoticeAt":"","quarantineLowSpaceGigabytes":0,"categoryMinimumAges":[],"schedule":{"frequency":"off","whenLowSpace":false,"lowSpaceThresholdMiB":10240,"ruleKeys":[]}}}'
check "refused" "$refused" '{"id":3,"error":"korunacak klasör tam bir Windows yolu olmalı (örneğin C:\\Users\\Ad\\Projeler): Temp\\Keep"}'
check "analysis" "$analysis" '"kept":[{"ruleKey":"user_temp","name":"Kullanıcı geçici dosyaları","category":"Sistem","path":"C:\\users\\'
check "analysis" "$analysis" "\\\\Temp\\\\ZV-KEEP\\\\keep\",\"sizeBytes\":300,\"fileCount\":1,\"reason\":\"Koruma listesindeki klasör: $keep_folder\"}"
check "analysis" "$analysis" '"sizeBytes":200,"fileCount":1,"reason":"Koruma listesindeki dosya deseni: *.psd"}]}}'
check "plan" "$plan" '"result":{"id":"plan-'
check "clean" "$clean" '"result":{"deletedFiles":'
check "clean" "$clean" '"ok":true'
check "rule kept after planning" "$changed" '{"id":9,"error":"temizlik hedefleri planlandıktan sonra değişti; yeniden analiz yapın"}'
check "settings" "$settings" '{"kind":"rule","value":"user_temp"}],"warnings":[],"quarantineRetentionDays":30,"retentionNoticeAt":"","quarantineLowSpaceGigabytes":0,"categoryMinimumAges":[],"schedule":{"frequency":"off","whenLowSpace":false,"lowSpaceThresholdMiB":10240,"ruleKeys":[]}}}'
check "settings file" "$file" '{"version":1,"keep":[{"kind":"folder","value":"'
check "settings file" "$file" '{"kind":"rule","value":"user_temp"}],"quarantineRetentionDays":30,"retentionNoticeAt":"","quarantineLowSpaceGigabytes":0,"categoryMinimumAges":[]}'
check "damaged file" "$second" '{"id":1,"result":{"keep":[],"warnings":[],"quarantineRetentionDays":30,"retentionNoticeAt":"","quarantineLowSpaceGigabytes":0,"categoryMinimumAges":[],"schedule":{"frequency":"off","whenLowSpace":false,"lowSpaceThresholdMiB":10240,"ruleKeys":[]}}}'
check "damaged file" "$second" '"warnings":["Ayarlar dosyası bozuktu; kenara alındı (settings.json.damaged-'
[ "$(printf '%s' "$second" | grep -c 'Ayarlar dosyası bozuktu')" -eq 1 ] || { echo "the warning is not shown exactly once"; failures=$((failures + 1)); }
[ "$aside" -eq 1 ] || { echo "damaged settings file not set aside ($aside)"; failures=$((failures + 1)); }
[ ! -e "$temp/old.tmp" ] || { echo "old.tmp was not cleaned"; failures=$((failures + 1)); }
[ -e "$temp/Keep/k.tmp" ] || { echo "the kept folder's file was cleaned"; failures=$((failures + 1)); }
[ -d "$temp/Keep/empty" ] || { echo "the kept folder's empty folder was removed"; failures=$((failures + 1)); }
[ -e "$temp/sub/drawing.PSD" ] || { echo "the file kept by its pattern was cleaned"; failures=$((failures + 1)); }
[ "$old_again_after" = present ] || { echo "the clean refused after the change deleted a file"; failures=$((failures + 1)); }
check_not "clean" "$clean" 'drawing'
if [ "$failures" -ne 0 ]; then
  printf 'clean: %s\n' "$clean"
  exit 1
fi
echo "The keep list was stored, shown and honoured by the analysis and the clean under Wine"
