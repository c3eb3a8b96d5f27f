#!/usr/bin/env bash
# A planted "typical PC" under Wine (tests/win/typical_pc_profile.py): the
# junk of Windows and of the programs most used on Turkish home and
# developer PCs at their real places, the user's data beside it, and the
# registry of a PC with those programs installed. Through the built
# cleaner's line mode, as the page does it: the analysis of every rule, a
# clean of everything offered (the user's rules, then the administrator's,
# with the quarantine), then the AppData inventory and a cleanup of every
# selectable item. It prints the share of the junk bytes the clean took, per
# area and in total, and what each area kept: a measurement. It fails when
# any user file is not in place with its sha256 afterwards, a file moved
# into the quarantine included.
#
# The clean touches the whole profile and Windows folder, so the test makes
# a throwaway prefix of its own at TIDORA_WINEPREFIX and removes it at the
# end; the ledger, the answers and the report stay in the report folder.
set -euo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
appx_stand_in="${2:?path to appx_stand_in.exe (answers the package query)}"
report_dir="${3:?folder for the ledger, the answers and the report}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"
profile_tool="$(dirname "$0")/typical_pc_profile.py"

"$here/scripts/wine-prefix.sh" create "$prefix" >/dev/null
# A second drive inside the prefix, as a games disk: Steam keeps a library there.
mkdir -p "$prefix/drive_d"
ln -sfn ../drive_d "$prefix/dosdevices/d:"
cleaner_pid=""
finish() {
  if [ -n "$cleaner_pid" ]; then kill -KILL "$cleaner_pid" 2>/dev/null || true; fi
  "$here/scripts/wine-prefix.sh" remove "$prefix" || true
}
trap finish EXIT
rm -rf "$report_dir"
mkdir -p "$report_dir"

drive_c="$prefix/drive_c"
local_appdata="$(find "$drive_c/users" -maxdepth 3 -type d -path '*/AppData/Local' | head -n 1)"
[ -n "$local_appdata" ] || { echo "no AppData\\Local in $prefix"; exit 1; }
user="$(basename "$(dirname "$(dirname "$local_appdata")")")"
python3 "$profile_tool" plant "$drive_c" "$user" "$report_dir/ledger.tsv" "$report_dir/installed.reg"
cp "$report_dir/installed.reg" "$drive_c/typical-pc.reg"
"$here/scripts/wine-run.sh" regedit /S 'C:\typical-pc.reg' >/dev/null 2>&1
rm -f "$drive_c/typical-pc.reg"
# shellcheck source=installed_evidence.sh
. "$(dirname "$0")/installed_evidence.sh"
install_package_query_stand_in "$appx_stand_in"
export TIDORA_APPX_STAND_IN=sleep TIDORA_STAND_IN_SLEEP_SECONDS=0

json() { # python expression over the answer in $answer_file (as `a`), printed as JSON
  python3 -c 'import json, sys; a = json.load(open(sys.argv[1], encoding="utf-8")); print(json.dumps('"$1"', ensure_ascii=False))' "$answer_file"
}
coproc CLEANER { "$here/scripts/wine-run.sh" "$exe" --stdio 2>/dev/null; }
cleaner_pid="$CLEANER_PID"
ask() { # request, file for the answer
  printf '%s\n' "$1" >&"${CLEANER[1]}"
  IFS= read -r answer <&"${CLEANER[0]}" || { echo "FAILED: the cleaner ended without answering: ${1:0:200}"; exit 1; }
  printf '%s\n' "${answer%$'\r'}" >"$2"
  answer_file="$2"
}
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
answered() { # file: whether it holds a result, not an error
  grep -q '^{"id":[0-9]*,"result":' "$1" || { fail "$(head -c 600 "$1")"; return 1; }
}

ask '{"id":1,"method":"GetDashboard"}' "$report_dir/dashboard.json"
answered "$answer_file"
user_keys="$(json '[r["key"] for r in a["result"]["rules"] if not r.get("requiresAdmin")]')"
admin_keys="$(json '[r["key"] for r in a["result"]["rules"] if r.get("requiresAdmin")]')"
all_keys="$(json '[r["key"] for r in a["result"]["rules"]]')"
echo "[wine] catalog on this profile: $(json 'len(a["result"]["rules"])') rules"

ask "{\"id\":2,\"method\":\"Analyze\",\"params\":[$all_keys]}" "$report_dir/analysis.json"
answered "$answer_file"
echo "[wine] analysis: $(json '{"totalBytes": a["result"]["totalBytes"], "totalFiles": a["result"]["totalFiles"], "items": len(a["result"]["items"]), "warnings": len(a["result"]["warnings"] or [])}')"

stage=0
clean_stage() { # rule keys as a JSON array, whether to quarantine
  [ "$1" != "[]" ] || return 0
  stage=$((stage + 1))
  local request="\"ruleKeys\":$1,\"quarantine\":$2,\"allowElevation\":true"
  ask "{\"id\":$((10 + stage)),\"method\":\"PlanClean\",\"params\":[{$request}]}" "$report_dir/plan-$stage.json"
  answered "$answer_file" || return 0
  local plan_id
  plan_id="$(json 'a["result"]["id"]' | tr -d '"')"
  ask "{\"id\":$((20 + stage)),\"method\":\"Clean\",\"params\":[{$request,\"planId\":\"$plan_id\"}]}" \
    "$report_dir/clean-$stage.json"
  answered "$answer_file" || return 0
  echo "[wine] clean $stage: $(json '{k: a["result"].get(k) for k in ("deletedFiles", "freedBytes", "quarantinedBytes", "failed", "ok", "partial")}')"
}
# The page's two stages: the user's rules with the quarantine, the
# administrator's without (the quarantine is the user's own).
clean_stage "$user_keys" true
clean_stage "$admin_keys" false
python3 "$profile_tool" present "$drive_c" "$report_dir/ledger.tsv" "$report_dir/after-rules.txt"

ask '{"id":30,"method":"AnalyzeAppDataInventory"}' "$report_dir/inventory.json"
if answered "$answer_file"; then
  inventory_id="$(json 'a["result"]["id"]' | tr -d '"')"
  item_ids="$(json '[i["id"] for i in a["result"]["items"] if i.get("selectable")]')"
  echo "[wine] AppData inventory: $(json '{c: len([i for i in a["result"]["items"] if i["classification"] == c]) for c in sorted({i["classification"] for i in a["result"]["items"]})}'), $(json 'len([i for i in a["result"]["items"] if i.get("selectable")])') selectable, warnings $(json 'a["result"].get("warnings")')"
  if [ "$item_ids" != "[]" ]; then
    selection="\"inventoryId\":\"$inventory_id\",\"itemIds\":$item_ids"
    ask "{\"id\":31,\"method\":\"PlanAppDataCleanup\",\"params\":[{$selection}]}" "$report_dir/appdata-plan.json"
    if answered "$answer_file"; then
      plan_id="$(json 'a["result"]["id"]' | tr -d '"')"
      ask "{\"id\":32,\"method\":\"CleanAppData\",\"params\":[{$selection,\"planId\":\"$plan_id\"}]}" \
        "$report_dir/appdata-clean.json"
      answered "$answer_file" &&
        echo "[wine] AppData cleanup: $(json '{k: a["result"].get(k) for k in ("deletedFiles", "freedBytes", "quarantinedBytes", "failed", "ok", "partial")}')"
    fi
  fi
fi
exec {CLEANER[1]}>&-
wait "$cleaner_pid" || true
cleaner_pid=""

# Every answer is kept; the report judges the files.
status=0
python3 "$profile_tool" report "$drive_c" "$report_dir/ledger.tsv" "$local_appdata/ZenvoraTidora/quarantine" \
  "$report_dir/analysis.json" "$report_dir/inventory.json" "$report_dir/after-rules.txt" \
  >"$report_dir/report.txt" || status=1
cat "$report_dir/report.txt"
if [ "$failures" -ne 0 ] || [ "$status" -ne 0 ]; then
  echo "answers and ledger: $report_dir"
  exit 1
fi
echo "Typical PC under Wine: the share found is above; every user file kept its place and content"
