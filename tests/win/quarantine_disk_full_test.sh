#!/usr/bin/env bash
# A quarantine clean through the built cleaner under Wine onto a disk that
# runs full: a small ext4 file system of its own, mounted inside the prefix
# as drive D:, holds the user's %LOCALAPPDATA% (D:\Local, named so in the
# prefix's registry while the test runs), and with it the quarantine. (Wine
# shows a folder where a file system is mounted as a reparse point, which
# the quarantine rightly refuses on its way; a drive's root is not checked.)
# The history stays in %APPDATA% on C:, so that its rows can be written.
# Two cases, one a run (quarantine_disk_full_test.sh ZenvoraTidora.exe CASE):
#   same-volume   the Temp rule: Temp lies in %LOCALAPPDATA% too, moves are
#                 renames and need no room, so the disk runs full when the
#                 manifest is written again after the moves;
#   other-volume  the Discord cache rule: its files lie in %APPDATA% on C:,
#                 moves are copies, and the disk runs full while they move.
# The case first cleans the planted files onto the empty file system and
# restores them, to measure the room the clean takes; then leaves less room
# than that and cleans again. Nothing may be lost (every file in place or in
# the job, intact), the result and the history row must name the job, the
# result must be partial with the true reason and no other, the listing must
# count what the job holds, and a restore with the disk still full must put
# every copy back intact.
# Needs root, a free loop device and mkfs.ext4; without them it reports
# itself skipped (exit 77).
set -euo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
which="${2:?same-volume or other-volume}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"
# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"
planted="$(dirname "$0")/planted_files.py"
skip() {
  echo "SKIPPED: $1"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "mounting a loop file system needs root"
for tool in losetup mkfs.ext4 mount umount mountpoint fallocate; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done

profile="$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)"
roaming="$profile/AppData/Roaming"
drive="$prefix/drive_d"
local_appdata="$drive/Local"
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
files=300
work="$(mktemp -d)"
loop=""
drive_made=no
# shellcheck source=../../scripts/lib/wine-env.sh
. "$here/scripts/lib/wine-env.sh"
# Every step undone, whichever were made; the Wine session first, since its
# server may hold the mounted folder open.
release() {
  if [ "$drive_made" = yes ]; then
    "$here/scripts/wine-run.sh" reg add "$shell_folders" /v 'Local AppData' /t REG_EXPAND_SZ \
      /d '%USERPROFILE%\AppData\Local' /f >/dev/null 2>&1 || true
    rm -f "$prefix/dosdevices/d:"
    drive_made=no
  fi
  in_wine_sandbox "$prefix" wineserver -k 2>/dev/null || true
  if mountpoint -q "$drive" 2>/dev/null; then umount "$drive" 2>/dev/null || umount -l "$drive"; fi
  if [ -n "$loop" ]; then losetup -d "$loop" 2>/dev/null || true; fi
  loop=""
  if [ -d "$drive" ]; then rmdir "$drive" 2>/dev/null || true; fi
}
trap 'release; rm -rf "$work" "$roaming/discord"' EXIT

# A new, empty file system as D:, holding %LOCALAPPDATA%.
mount_volume() {
  if [ -e "$prefix/dosdevices/d:" ] || [ -L "$prefix/dosdevices/d:" ]; then skip "the prefix has a drive D: already"; fi
  truncate -s 16M "$work/volume.img"
  mkfs.ext4 -q -F -b 1024 -m 0 "$work/volume.img" || skip "mkfs.ext4 failed"
  loop="$(losetup -f --show "$work/volume.img" 2>/dev/null)" || skip "no free loop device"
  mkdir -p "$drive"
  mount "$loop" "$drive" 2>/dev/null || skip "the loop file system could not be mounted"
  mkdir -p "$local_appdata/Temp"
  ln -sfn ../drive_d "$prefix/dosdevices/d:"
  drive_made=yes
  "$here/scripts/wine-run.sh" reg add "$shell_folders" /v 'Local AppData' /t REG_EXPAND_SZ /d 'D:\Local' /f >/dev/null 2>&1
}

start_cleaner() { coproc CLEANER { "$here/scripts/wine-run.sh" "$exe" --stdio 2>/dev/null; }; }
stop_cleaner() {
  exec {CLEANER[1]}>&-
  wait "$CLEANER_PID" 2>/dev/null || true
}
ask() {
  printf '%s\n' "$1" >&"${CLEANER[1]}"
  local line=""
  IFS= read -r -t 240 line <&"${CLEANER[0]}" || true
  printf '%s' "${line%$'\r'}"
}
count() { printf '%s' "$2" | sed -nE "s/(^|.* )$1=([0-9]+).*/\\2/p"; }
field() { printf '%s' "$2" | sed -n "s/^{\"id\":[0-9]*,\"result\":{\"$1\":\\([0-9]*\\),.*/\\1/p"; }
free_bytes() { echo $(($(stat -f -c '%a * %S' "$drive"))); }
clean_rule() { # rule key
  local plan plan_id
  plan="$(ask "{\"id\":1,\"method\":\"PlanClean\",\"params\":[{\"ruleKeys\":[\"$1\"],\"quarantine\":true}]}")"
  plan_id="$(printf '%s' "$plan" | sed -n 's/.*"result":{"id":"\(plan-[0-9a-f]*\)".*/\1/p')"
  ask "{\"id\":2,\"method\":\"Clean\",\"params\":[{\"ruleKeys\":[\"$1\"],\"quarantine\":true,\"planId\":\"$plan_id\"}]}"
}
job_of() { printf '%s' "$1" | sed -n 's/.*"rollbackId":"\(rollback-[0-9a-f]*\)","rollbackReady":true}}$/\1/p'; }
# Leaves FREE bytes of room on the file system, give or take a block.
fill_to() {
  local room
  room=$(($(free_bytes) - $1))
  if [ "$room" -gt 0 ]; then fallocate -l "$room" "$drive/filler-1"; fi
  room=$(($(free_bytes) - $1))
  if [ "$room" -gt 0 ]; then fallocate -l "$room" "$drive/filler-2"; fi
}

run_case() { # name, rule key, folder of the planted files
  local label="$1" rule="$2" folder="$3"
  local quarantine="$local_appdata/ZenvoraTidora/quarantine"
  mount_volume

  # The room a whole clean takes, measured on the empty file system.
  rm -rf "$folder"
  python3 "$planted" plant "$folder" "$files" "$work/list" 11 5
  local before used measured job measured_back
  before="$(free_bytes)"
  start_cleaner
  measured="$(clean_rule "$rule")"
  used=$((before - $(free_bytes)))
  job="$(job_of "$measured")"
  measured_back="$(ask "{\"id\":3,\"method\":\"RestoreQuarantine\",\"params\":[\"$job\"]}")"
  stop_cleaner
  check "$label: with room the clean and its restore succeed" 'has "$measured" "\"deletedFiles\":$files," && has "$measured" "\"ok\":true,\"partial\":false" && has "$measured_back" "\"ok\":true,\"partial\":false"'

  # Less room than that: on one volume the manifest written before the
  # moves fits and the one after them does not (it is written beside the
  # first before replacing it); on the other, half the copies do not fit.
  rm -rf "$folder"
  python3 "$planted" plant "$folder" "$files" "$work/list" 11 5
  local room left
  if [ "$label" = same-volume ]; then room=$((used + used / 8)); else room=$((used / 2)); fi
  fill_to "$room"
  left="$(free_bytes)"
  start_cleaner
  local clean job_dir cut held listed history
  clean="$(clean_rule "$rule")"
  job="$(job_of "$clean")"
  job_dir="$quarantine/$job"
  cut="$(python3 "$planted" state "$folder" "$work/list" "${job:+$job_dir}")"
  held="$(count held "$cut")"
  listed="$(ask '{"id":4,"method":"GetQuarantineJobs"}')"
  history="$(ask '{"id":5,"method":"GetCleanHistory","params":[1]}')"
  echo "$label: the clean took $used bytes with room; with $left bytes left: $cut"
  check "$label: the disk ran full with files in the job" '[ -n "$job" ] && [ "$held" -gt 0 ]'
  check "$label: nothing lost: each file in place or in the job, intact" '[ $(($(count back "$cut") + held)) -eq "$files" ]'
  check "$label: the result counts what moved and names the job" '[ "$(field deletedFiles "$clean")" = "$held" ] && has "$clean" "\"rollbackId\":\"$job\",\"rollbackReady\":true}}"'
  check "$label: the result is partial, with the full disk as its reason" 'has "$clean" "\"partial\":true" && has "$clean" "Disk full"'
  check "$label: no warning of locked files" '! has "$clean" "kilitli/erişilemez"'
  check "$label: the history row names the job" 'has "$history" "\"rollbackId\":\"$job\"," && has "$history" "\"partial\":true,"'
  check "$label: the listing counts the copies the job holds" 'printf "%s" "$listed" | grep -qE "\"id\":\"$job\",\"createdAt\":\"[^\"]*\",\"totalBytes\":$(count held-bytes "$cut"),\"totalFiles\":$held,\"entryCount\":$held,"'

  # Restored with the disk still full: every copy comes back.
  local restored after_history after reported
  restored="$(ask "{\"id\":6,\"method\":\"RestoreQuarantine\",\"params\":[\"$job\"]}")"
  after_history="$(ask '{"id":7,"method":"GetCleanHistory","params":[1]}')"
  stop_cleaner
  printf '%s' "$restored" >"$work/answer"
  after="$(python3 "$planted" state "$folder" "$work/list" "$job_dir")"
  reported="$(python3 "$planted" answer "$work/answer" "$folder" "$work/list")"
  echo "$label: restored with the disk full: $reported; $after"
  check "$label: the restore puts every copy back, intact, and says so" 'has "$restored" "\"ok\":true,\"partial\":false" && [ "$(count back "$after")" = "$files" ] && [ "$reported" = "restored=$held false=0 before=0" ]'
  check "$label: the job is gone and its row says restored" '[ ! -e "$job_dir" ] && has "$after_history" "\"rollbackId\":\"\"," && has "$after_history" "\"rollbackState\":\"restored\""'
  if [ "$failures" -ne 0 ]; then
    printf '%s\n' "clean: ${clean:0:1500}" "listed: ${listed:0:600}" "history: ${history:0:600}" "restored: ${restored:0:600}" "history after the restore: ${after_history:0:600}"
  fi
  rm -rf "$folder"
  release
}

case "$which" in
  same-volume) run_case same-volume user_temp "$local_appdata/Temp/zv-disk-full" ;;
  other-volume) run_case other-volume discord_cache "$roaming/discord/Cache" ;;
  *) echo "unknown case: $which" >&2; exit 2 ;;
esac
if [ "$failures" -ne 0 ]; then exit 1; fi
echo "disk full in a quarantine clean: nothing lost, the job named and restored"
