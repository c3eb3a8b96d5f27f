#!/usr/bin/env bash
# Quarantine retention at program start through the built cleaner under Wine,
# with the clock of each later start moved forward by faketime: a job of the
# default 30 days is kept while the user was never told the rule, kept 20
# days after the notice, purged 31 days after it with a history row of its
# own; then a free space threshold above what the disk has purges the next
# job at the next start. The prefix's other jobs are set aside meanwhile.
set -euo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"
command -v faketime >/dev/null || { echo "faketime is missing (scripts/setup.sh installs it)"; exit 1; }

. "$here/scripts/lib/wine-env.sh"
local_appdata="$(wine_local_appdata "$prefix")" || { echo "no AppData\Local in $prefix"; exit 1; }
state="$(dirname "$local_appdata")/Roaming/ZenvoraTidora"
quarantine="$local_appdata/ZenvoraTidora/quarantine"
temp="$local_appdata/Temp/zv-retention"
aside="$local_appdata/ZenvoraTidora/quarantine.aside-retention-test"
cleanup() {
  rm -rf "$temp"
  rm -f "$state"/settings.json*
  if [ -d "$aside" ]; then
    mkdir -p "$quarantine"
    find "$aside" -mindepth 1 -maxdepth 1 -exec mv -t "$quarantine" {} +
    rmdir "$aside"
  fi
}
trap cleanup EXIT
rm -rf "$temp"
rm -f "$state"/settings.json*
if [ -d "$quarantine" ]; then
  mkdir -p "$aside"
  find "$quarantine" -mindepth 1 -maxdepth 1 -exec mv -t "$aside" {} +
fi

# Each start is one line-mode run with its own clock; its answers, one a line.
run() { # clock offset ("" for the real one), request lines...
  local offset="$1"
  shift
  if [ -n "$offset" ]; then
    printf '%s\n' "$@" | faketime -f "$offset" "$here/scripts/wine-run.sh" "$exe" --stdio 2>/dev/null | tr -d '\r'
  else
    printf '%s\n' "$@" | "$here/scripts/wine-run.sh" "$exe" --stdio 2>/dev/null | tr -d '\r'
  fi
}
quarantine_clean() { # file name
  mkdir -p "$temp"
  head -c 4096 /dev/zero >"$temp/$1"
  touch -d '3 days ago' "$temp/$1"
  coproc CLEANER { "$here/scripts/wine-run.sh" "$exe" --stdio 2>/dev/null; }
  printf '%s\n' '{"id":1,"method":"PlanClean","params":[{"ruleKeys":["user_temp"],"quarantine":true}]}' >&"${CLEANER[1]}"
  IFS= read -r plan <&"${CLEANER[0]}"
  local id
  id="$(printf '%s' "$plan" | sed -n 's/.*"result":{"id":"\(plan-[0-9a-f]*\)".*/\1/p')"
  printf '%s\n' "{\"id\":2,\"method\":\"Clean\",\"params\":[{\"ruleKeys\":[\"user_temp\"],\"quarantine\":true,\"planId\":\"$id\"}]}" >&"${CLEANER[1]}"
  IFS= read -r cleaned <&"${CLEANER[0]}"
  exec {CLEANER[1]}>&-
  wait "$CLEANER_PID" || true
  printf '%s' "$cleaned" | sed -n 's/.*"rollbackId":"\(rollback-[0-9a-f]*\)".*/\1/p' | tail -n 1
}
jobs_now() { ls "$quarantine" 2>/dev/null | sort | tr '\n' ' '; }

failures=0
check() { # description, text, fragment
  if ! printf '%s' "$2" | grep -qF -- "$3"; then
    echo "$1 lacks: $3"
    echo "  got: $2"
    failures=$((failures + 1))
  fi
}

defaults="$(run "" '{"id":1,"method":"GetSettings"}')"
check "defaults" "$defaults" '"quarantineRetentionDays":30,"retentionNoticeAt":"","quarantineLowSpaceGigabytes":0'
first="$(quarantine_clean first.tmp)"
[ -n "$first" ] || { echo "the clean made no quarantine job"; exit 1; }

untold="$(run "+40d" '{"id":1,"method":"GetQuarantineJobs"}')"
check "never told, 40 days on" "$untold" "\"id\":\"$first\""

told="$(run "" '{"id":1,"method":"MarkRetentionNoticeShown"}')"
check "told" "$told" '"quarantineRetentionDays":30,"retentionNoticeAt":"20'

early="$(run "+20d" '{"id":1,"method":"GetQuarantineJobs"}')"
check "20 days after the notice" "$early" "\"id\":\"$first\""

late="$(run "+31d" '{"id":1,"method":"GetQuarantineJobs"}' '{"id":2,"method":"GetCleanHistory","params":[10]}')"
case "$late" in *"\"id\":\"$first\""*) echo "31 days after the notice the job is still listed: $late"; failures=$((failures + 1)) ;; esac
check "31 days after the notice" "$late" "Otomatik karantina temizliği: 30 günden eski karantina kaydı kalıcı silindi ($first; 1 dosya, "
check "31 days after the notice" "$late" '"rollbackState":"purged"'
[ ! -e "$quarantine/$first" ] || { echo "the purged job's folder is still there"; failures=$((failures + 1)); }

# Free space: a threshold far above what the disk holds; the clock is real again.
second="$(quarantine_clean second.tmp)"
[ -n "$second" ] || { echo "the second clean made no quarantine job"; exit 1; }
set_space="$(run "" '{"id":1,"method":"SetQuarantineLowSpace","params":[4096]}')"
check "threshold" "$set_space" '"quarantineLowSpaceGigabytes":4096'
spaced="$(run "" '{"id":1,"method":"GetQuarantineJobs"}' '{"id":2,"method":"GetCleanHistory","params":[10]}')"
case "$spaced" in *"\"id\":\"$second\""*) echo "the low free space left the job: $spaced"; failures=$((failures + 1)) ;; esac
check "low free space" "$spaced" 'Otomatik karantina temizliği: sistem diskindeki boş alan ('
check "low free space" "$spaced" " bayt) 4096 GB sınırının altında olduğu için en eski karantina kaydı kalıcı silindi ($second; 1 dosya, "
[ -z "$(jobs_now)" ] || { echo "jobs left: $(jobs_now)"; failures=$((failures + 1)); }

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "Retention and the low free space purge ran at start under Wine, each purge a history row of its own"
