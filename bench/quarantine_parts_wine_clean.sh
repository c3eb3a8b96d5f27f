#!/usr/bin/env bash
# A quarantine clean whose manifest is too large for one protected file, with
# the real limits, through the built cleaner's line mode under Wine, in the
# prefix named by TIDORA_WINEPREFIX; run by bench/quarantine_parts_wine_bench.sh.
# The job is one job in the result, the listing and the history; its
# manifest is "manifest.protected" and parts of one generation, each within
# 32 MiB; the listing reads every part; then the job is purged (nothing comes
# back) or restored (every file back with its content). Prints the times and
# the cleaner's peak resident memory; exits 1 when a check fails.
#   TIDORA_PARTS_FILES        files planted in Temp
#   TIDORA_PARTS_PATH_LENGTH  how long the host path of their folder may grow
#   TIDORA_PARTS_NAME_LENGTH  the length of the filler in each file name
#   TIDORA_PARTS_FINISH       purge or restore
set -euo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
here="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"
files="${TIDORA_PARTS_FILES:-8200}"
path_length="${TIDORA_PARTS_PATH_LENGTH:-3900}"
name_length="${TIDORA_PARTS_NAME_LENGTH:-180}"
finish="${TIDORA_PARTS_FINISH:-purge}"  # or restore

local_appdata="$(find "$prefix/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Local' | head -n 1)"
temp="$local_appdata/Temp/zv-parts"
rm -rf "$temp"
# The deepest folder the host's 4,096-byte path limit leaves room for, with
# names of 200 characters: each entry's path is about 3,600 characters.
deep="$(python3 - "$temp" "$files" "$path_length" "$name_length" <<'PY'
import os, sys
temp, count, length, name = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
parts = []
while len(os.path.join(temp, *parts)) + 2 * 210 < length:
    parts.append("k%02d-" % len(parts) + "k" * 200)
folder = os.path.join(temp, *parts)
os.makedirs(folder)
old = 1_000_000_000
for i in range(count):
    path = os.path.join(folder, "file-%05d-" % i + "f" * name + ".tmp")
    with open(path, "w") as out:
        out.write("content of file %d" % i)
    os.utime(path, (old, old))
print(folder)
PY
)"

coproc CLEANER { "$here/scripts/wine-run.sh" "$exe" --stdio 2>/dev/null; }
ask() { printf '%s\n' "$1" >&"${CLEANER[1]}"; IFS= read -r answer <&"${CLEANER[0]}"; printf '%s' "${answer%$'\r'}"; }

started=$SECONDS
plan="$(ask '{"id":1,"method":"PlanClean","params":[{"ruleKeys":["user_temp"],"quarantine":true}]}')"
plan_id="$(printf '%s' "$plan" | sed -n 's/.*"result":{"id":"\(plan-[0-9a-f]*\)".*/\1/p')"
clean="$(ask "{\"id\":2,\"method\":\"Clean\",\"params\":[{\"ruleKeys\":[\"user_temp\"],\"quarantine\":true,\"planId\":\"$plan_id\"}]}")"
clean_seconds=$((SECONDS - started))
# The cleaner's peak resident memory so far, from the processes this script started.
peak_kib() {
  local pids=("$CLEANER_PID") all=() peak=0
  while [ "${#pids[@]}" -gt 0 ]; do
    all+=("${pids[@]}")
    mapfile -t pids < <(for p in "${pids[@]}"; do ps -o pid= --ppid "$p" 2>/dev/null; done | tr -d ' ')
  done
  for p in "${all[@]}"; do
    if grep -q 'ZenvoraTidora' "/proc/$p/cmdline" 2>/dev/null; then
      local hwm
      hwm="$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$p/status" 2>/dev/null)"
      if [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ]; then peak="$hwm"; fi
    fi
  done
  echo "$peak"
}
peak_after_clean="$(peak_kib)"
job_id="$(printf '%s' "$clean" | sed -n 's/.*"rollbackId":"\(rollback-[0-9a-f]*\)","rollbackReady":true}}$/\1/p')"
job_dir="$(find "$prefix/drive_c/users" -type d -path "*quarantine/$job_id" 2>/dev/null | head -n 1)"
manifest_names() { find "$job_dir" -maxdepth 1 -type f -name "$1" -printf '%f\n' 2>/dev/null | sort; }
manifest_files="$(manifest_names 'manifest*' | tr '\n' ' ')"
generations="$(manifest_names 'manifest-*.protected' | sed 's/^manifest-\([0-9a-f]*\)-[0-9]*\.protected$/\1/' | sort -u | wc -l)"
sizes="$(find "$job_dir" -maxdepth 1 -type f -name 'manifest*.protected' -printf '%s\n' 2>/dev/null | sort -n)"
largest="$(printf '%s\n' "$sizes" | tail -n 1)"
total_manifest="$(printf '%s\n' "$sizes" | awk '{ total += $1 } END { print total + 0 }')"
in_job="$(find "$job_dir/files" -type f 2>/dev/null | wc -l)"
listed="$(ask '{"id":3,"method":"GetQuarantineJobs"}')"
history="$(ask '{"id":4,"method":"GetCleanHistory","params":[1]}')"
started=$SECONDS
if [ "$finish" = restore ]; then
  finished="$(ask "{\"id\":5,\"method\":\"RestoreQuarantine\",\"params\":[\"$job_id\"]}")"
else
  finished="$(ask "{\"id\":5,\"method\":\"PurgeQuarantine\",\"params\":[\"$job_id\"]}")"
fi
finish_seconds=$((SECONDS - started))
peak_after_finish="$(peak_kib)"
exec {CLEANER[1]}>&-
wait "$CLEANER_PID" || true

back="$(python3 - "$deep" "$files" "$name_length" <<'PY'
import os, sys
folder, count, name = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
back = 0
for i in range(count):
    path = os.path.join(folder, "file-%05d-" % i + "f" * name + ".tmp")
    try:
        with open(path) as f:
            if f.read() == "content of file %d" % i:
                back += 1
    except OSError:
        pass
print(back)
PY
)"
job_left="$(find "$prefix/drive_c/users" -path "*quarantine/$job_id" 2>/dev/null | wc -l)"

echo "$files files in a folder whose host path is ${#deep} characters long: clean ${clean_seconds}s, $finish ${finish_seconds}s; peak resident memory ${peak_after_clean} KiB after the clean, ${peak_after_finish} KiB after the $finish; manifest files: $manifest_files($total_manifest bytes, largest $largest)"
# shellcheck source=../tests/win/checks.sh
. "$here/tests/win/checks.sh"
check "the clean moved every file into one job" 'has "$clean" "\"ok\":true,\"partial\":false" && has "$clean" "\"deletedFiles\":$files," && [ -n "$job_id" ] && [ "$in_job" -eq "$files" ]'
check "the manifest took more than one file" '[ "$generations" -eq 1 ] && has "$manifest_files" "manifest.protected" && [ "$total_manifest" -gt 33554432 ]'
check "each manifest file within 32 MiB" '[ "$largest" -le 33554432 ]'
check "the listing names the job with every file" 'has "$listed" "\"id\":\"$job_id\"" && has "$listed" "\"totalFiles\":$files,\"entryCount\":$files,"'
check "the history row names the job" 'has "$history" "\"rollbackId\":\"$job_id\"" && has "$history" "\"rollbackState\":\"held\""'
if [ "$finish" = restore ]; then
  check "restore succeeded" 'has "$finished" "\"ok\":true,\"partial\":false"'
  check "every file back with its content" '[ "$back" -eq "$files" ]'
else
  check "purge deleted every file" 'has "$finished" "\"deletedFiles\":$files," && has "$finished" "\"ok\":true,\"partial\":false"'
  check "no file came back" '[ "$back" -eq 0 ]'
fi
check "job gone" '[ "$job_left" -eq 0 ]'
rm -rf "$temp"
if [ "$failures" -ne 0 ]; then
  printf '%s\n' "clean: ${clean:0:600}" "listed: ${listed:0:600}" "history: ${history:0:600}" "$finish: ${finished:0:600}"
  exit 1
fi
echo "manifest in parts: all checks passed"
