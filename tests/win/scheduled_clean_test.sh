#!/usr/bin/env bash
# The scheduled clean through the built programs under Wine, on a virtual
# display (the uninstaller asks its question in a message box):
# 1. SetSchedule in line mode registers the task through ITaskService, in the
#    product's folder of Wine's Task Scheduler; an administrator rule is
#    refused and changes nothing.
# 2. ZenvoraTidora.exe --scheduled-clean, started directly (Wine's Task
#    Scheduler does not start tasks): while a program holds the window's
#    mutex it cleans nothing and leaves a skipped row saying why; then it
#    moves the old Temp file into quarantine and writes a scheduled row; a
#    start right after is not due and writes nothing.
# 3. A bad schedule section in settings.json: the schedule is off, the keep
#    list stays, the next dashboard says so once, and a start says why it
#    cleaned nothing in its row.
# 4. SetSchedule off deletes the task and its folder; registered again, the
#    uninstaller deletes them.
# Wine 8 keeps of a registered definition only its registration info and
# settings: it stores the triggers, the principal and the action empty, so
# their contents are checked natively against the recording stand-in
# (tests/unit/scheduled_clean_test.cpp), not here.
set -uo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
uninstaller="${2:?path to Uninstall.exe}"
squatter="${3:?path to instance_squatter.exe}"
poke="${4:?path to window_poke.exe}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"
. "$here/scripts/lib/wine-env.sh"

rerun_on_virtual_display "$prefix" "$0" "$@"
trap 'in_wine_sandbox "$prefix" wineserver -k 2>/dev/null || true' EXIT

local_appdata="$(wine_local_appdata "$prefix")" || { echo "no AppData\Local in $prefix"; exit 1; }
state="$(dirname "$local_appdata")/Roaming/ZenvoraTidora"
temp="$local_appdata/Temp/zv-scheduled"
tasks="$prefix/drive_c/windows/system32/tasks/ZenvoraTidora"
task="$tasks/Zamanlanmış Temizlik"
install="$local_appdata/Programs/zv-scheduled"
# The schedule and the rows must not outlive this test.
cleanup() {
  rm -rf "$temp" "$install" "$prefix/drive_c/tidora-scheduled"
  rm -f "$state"/settings.json* "$state"/cleaner.db*
}
cleanup
mkdir -p "$temp" "$prefix/drive_c/windows/temp"
head -c 1000 /dev/zero >"$temp/old.tmp"
touch -d '3 days ago' "$temp/old.tmp"
: >"$prefix/drive_c/windows/temp/zv-admin.log"

failures=0
check() { # description, text, fragment
  if ! printf '%s' "$2" | grep -qF -- "$3"; then
    echo "$1 lacks: $3"
    echo "  got: $2"
    failures=$((failures + 1))
  fi
}
check_test() { # description, test expression
  if ! eval "$2"; then
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}
line_mode() { printf '%s\n' "$@" | "$here/scripts/wine-run.sh" "$exe" --stdio 2>/dev/null | tr -d '\r'; }
scheduled() { "$here/scripts/wine-run.sh" "$exe" --scheduled-clean 2>&1 | tr -d '\r'; }

# 1. Registration.
set_daily='{"id":1,"method":"SetSchedule","params":[{"frequency":"daily","ruleKeys":["user_temp"]}]}'
admin='{"id":2,"method":"SetSchedule","params":[{"frequency":"weekly","ruleKeys":["user_temp","windows_temp"]}]}'
registered="$(line_mode "$set_daily" "$admin" '{"id":3,"method":"GetSettings"}')"
check "daily schedule" "$registered" '{"id":1,"result":{"keep":[],"warnings":[],"quarantineRetentionDays":30,"retentionNoticeAt":"","quarantineLowSpaceGigabytes":0,"categoryMinimumAges":[],"schedule":{"frequency":"daily","whenLowSpace":false,"lowSpaceThresholdMiB":10240,"ruleKeys":["user_temp"]}}}'
check "administrator rule" "$registered" '{"id":2,"error":"Windows geçici dosyaları yönetici yetkisi gerektirir; zamanlanmış temizlik yönetici yetkisiyle çalışmaz"}'
check "settings after the refusal" "$registered" '{"id":3,"result":{"keep":[],"warnings":[],"quarantineRetentionDays":30,"retentionNoticeAt":"","quarantineLowSpaceGigabytes":0,"categoryMinimumAges":[],"schedule":{"frequency":"daily",'
check_test "task registered in the product folder" '[ -f "$task" ]'
definition="$(cat "$task" 2>/dev/null)"
check "task definition" "$definition" "<Description>Zenvora Tidora'nın zamanlanmış temizliği: yalnızca seçilen kurallar, pencere açıkken çalışmaz.</Description>"
check "task definition" "$definition" '<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>'
check "task definition" "$definition" '<StartWhenAvailable>true</StartWhenAvailable>'

# 2. The scheduled start: first with the window's mutex held by another program.
work="$prefix/drive_c/tidora-scheduled"
rm -rf "$work"; mkdir -p "$work"
export TIDORA_SQUATTER_LOG='C:\tidora-scheduled\squatter.log'
"$here/scripts/wine-run.sh" "$squatter" 'Local\ZenvoraTidora.Instance' >"$work/squatter.out" 2>&1 &
squatter_pid=$!
for _ in $(seq 1 120); do
  grep -q holding "$work/squatter.out" 2>/dev/null && break
  sleep 0.5
done
check "squatter" "$(cat "$work/squatter.out")" "holding"
skipped_run="$(scheduled)"; skipped_status=$?
kill "$squatter_pid" 2>/dev/null; wait "$squatter_pid" 2>/dev/null
check_test "a skipped start exits with 0" '[ "$skipped_status" -eq 0 ]'
check "skipped start" "$skipped_run" "scheduled clean skipped: Zamanlanmış temizlik yapılmadı: Zenvora Tidora penceresi açıktı."
check_test "nothing cleaned while the window was open" '[ -e "$temp/old.tmp" ]'

ran="$(scheduled)"; ran_status=$?
check_test "the start exits with 0" '[ "$ran_status" -eq 0 ]'
check "scheduled start" "$ran" "scheduled clean ran (calendar): 1 files"
check_test "old Temp file cleaned" '[ ! -e "$temp/old.tmp" ]'
check_test "its copy is in a quarantine job" '[ -n "$(find "$local_appdata/ZenvoraTidora/quarantine" -name manifest.protected 2>/dev/null)" ]'
mkdir -p "$temp"  # the clean removed the emptied folder
head -c 10 /dev/zero >"$temp/new.tmp"
touch -d '3 days ago' "$temp/new.tmp"
again="$(scheduled)"
check "second start" "$again" "scheduled clean: not due"
check_test "a start that is not due cleans nothing" '[ -e "$temp/new.tmp" ]'
history="$(line_mode '{"id":1,"method":"GetCleanHistory","params":[10]}')"
check "scheduled row" "$history" '"deletedFiles":1,"failed":0,"rollbackId":"rollback-'
check "scheduled row" "$history" '"quarantinedBytes":1000,'
check "scheduled row" "$history" '"rollbackState":"held","rollbackResolvedAt":"","scheduled":true,"skipped":false}'
check "skipped row" "$history" '"ok":false,"partial":false,"warnings":["Zamanlanmış temizlik yapılmadı: Zenvora Tidora penceresi açıktı."],"rollbackState":"none","rollbackResolvedAt":"","scheduled":true,"skipped":true}]}'
rows="$(printf '%s' "$history" | grep -o '"cleanedAt"' | wc -l)"
job="$(printf '%s' "$history" | grep -o 'rollback-[0-9a-f]*' | head -n 1)"
check_test "two rows, not three ($rows)" '[ "$rows" -eq 2 ]'

# 3. A bad schedule section beside a sound keep list: the schedule reads as
#    off, the dashboard says so once, a start cleans nothing and its row
#    says why.
printf '%s' '{"version":1,"keep":[{"kind":"files","value":"*.psd"}],"schedule":{"frequency":"daily","ruleKeys":"user_temp"}}' >"$state/settings.json"
bad="$(line_mode '{"id":1,"method":"GetSettings"}' '{"id":2,"method":"GetDashboard"}' '{"id":3,"method":"GetDashboard"}')"
check "bad section" "$bad" '{"id":1,"result":{"keep":[{"kind":"files","value":"*.psd"}],"warnings":[],"quarantineRetentionDays":30,"retentionNoticeAt":"","quarantineLowSpaceGigabytes":0,"categoryMinimumAges":[],"schedule":{"frequency":"off","whenLowSpace":false,"lowSpaceThresholdMiB":10240,"ruleKeys":[]}}}'
check "bad section" "$bad" '"warnings":["Ayarlar dosyasındaki zamanlama bölümü okunamadı; zamanlanmış temizlik kapalı sayılıyor: \"ruleKeys\" alanı geçersiz: metin listesi bekleniyordu"]'
[ "$(printf '%s' "$bad" | grep -o 'zamanlama bölümü okunamadı' | wc -l)" -eq 1 ] || { echo "the warning is not shown exactly once"; failures=$((failures + 1)); }
bad_run="$(scheduled)"
check "start with a bad schedule section" "$bad_run" "scheduled clean skipped: Zamanlanmış temizlik yapılmadı: Ayarlar dosyasındaki zamanlama bölümü okunamadı"
check_test "a bad schedule section cleans nothing" '[ -e "$temp/new.tmp" ]'
check_test "and leaves the task for the user to fix" '[ -f "$task" ]'
history_bad="$(line_mode '{"id":1,"method":"GetCleanHistory","params":[1]}')"
check "its row" "$history_bad" '"warnings":["Zamanlanmış temizlik yapılmadı: Ayarlar dosyasındaki zamanlama bölümü okunamadı; zamanlanmış temizlik kapalı sayılıyor: \"ruleKeys\" alanı geçersiz: metin listesi bekleniyordu"],"rollbackState":"none","rollbackResolvedAt":"","scheduled":true,"skipped":true}]}'

# 4. Off deletes the task; the uninstaller deletes one registered again.
off="$(line_mode '{"id":1,"method":"SetSchedule","params":[{"frequency":"off"}]}')"
check "schedule off" "$off" '"schedule":{"frequency":"off",'
check_test "task and folder deleted" '[ ! -e "$tasks" ]'
again="$(line_mode '{"id":1,"method":"SetSchedule","params":[{"frequency":"monthly","whenLowSpace":true,"ruleKeys":["user_temp"]}]}')"
check "monthly schedule" "$again" '"schedule":{"frequency":"monthly","whenLowSpace":true,'
check_test "task registered again" '[ -f "$task" ]'
mkdir -p "$install"
cp "$uninstaller" "$install/Uninstall.exe"
printf '%s' '{"schema":"com.zenvora.tidora.package.v1","product":{"name":"Zenvora Tidora Zamanlama Testi"},"files":[]}' >"$install/zv-install.json"
"$here/scripts/wine-run.sh" "$install/Uninstall.exe" &
uninstall_pid=$!
"$here/scripts/wine-run.sh" "$poke" answer "Zenvora Tidora Zamanlama Testi" 6 1 || true
wait "$uninstall_pid"; uninstall_status=$?
check_test "uninstaller exits with 0" '[ "$uninstall_status" -eq 0 ]'
check_test "the uninstaller deleted the task and its folder" '[ ! -e "$tasks" ]'

# The job this test filled goes, so that later tests of the prefix find none.
[ -z "$job" ] || line_mode "{\"id\":1,\"method\":\"PurgeQuarantine\",\"params\":[\"$job\"]}" >/dev/null
cleanup
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "The schedule was registered, run, skipped, refused and deleted (by line mode and by the uninstaller) under Wine"
