#!/usr/bin/env bash
# The installed-software evidence under Wine: puts the package query's
# stand-in into the prefix, then runs the Windows tests that use it. The
# tests with PowerShell missing run as the prefix is, with whatever Wine
# itself has in PowerShell's place. Last, the cleaner's line-mode inventory on
# the registry as the prefix was made, with the Uninstall views it lacks.
set -euo pipefail
tests="${1:?path to tidora_appdata_win_tests.exe}"
stand_in="${2:?path to appx_stand_in.exe}"
cleaner="${3:?path to ZenvoraTidora.exe}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"
mkdir -p "$prefix/drive_c/tidora-appdata"
cp "$stand_in" "$prefix/drive_c/tidora-appdata/appx_stand_in.exe"
# A tree to scan, with a directory link made from the Linux side inside it
# (Wine shows it as a reparse point); its target holds a file that must not
# be counted. Both stay inside the throwaway prefix.
scan="$prefix/drive_c/tidora-appdata/scan"
rm -rf "$scan"
mkdir -p "$scan/sub/Cookies"
head -c 100 /dev/zero >"$scan/a.bin"
head -c 200 /dev/zero >"$scan/sub/Cookies/b.bin"
mkdir -p "$prefix/drive_c/tidora-appdata/link-target"
head -c 5000 /dev/zero >"$prefix/drive_c/tidora-appdata/link-target/outside.bin"
ln -s ../link-target "$scan/linked"
ls -l "$prefix/drive_c/windows/system32/WindowsPowerShell/v1.0/" 2>&1 | sed 's/^/[wine] PowerShell folder: /'
"$here/scripts/wine-run.sh" "$tests" --gtest_filter='AppDataEvidenceWine.*'
# The stand-in runs as what it is, not as Wine's own program of that name.
TIDORA_DLL_OVERRIDES="powershell.exe=n" "$here/scripts/wine-run.sh" "$tests" --gtest_filter='PowerShellStandIn.*'

# The inventory through the cleaner's line mode, on the registry as the
# prefix was made (the test above takes back what it planted): a Visual
# Studio Code folder under Roaming with no installed editor and nothing
# running is removed application data, and an Uninstall view that the prefix
# does not have is an empty one, so no warning says it could not be read.
# PowerShell stays as the prefix has it here; its warning is not about the
# registry.
uninstall='Software\Microsoft\Windows\CurrentVersion\Uninstall'
absent_views=()
for view in /reg:64 /reg:32; do
  for hive in HKLM HKCU; do
    if ! "$here/scripts/wine-run.sh" reg query "$hive\\$uninstall" "$view" >/dev/null 2>&1; then
      absent_views+=("$hive $view")
    fi
  done
done
echo "[wine] Uninstall views the prefix does not have: ${absent_views[*]:-none}"
roaming="$(find "$prefix/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Roaming' | head -n 1)"
mkdir -p "$roaming/Code/User"
printf '{}' >"$roaming/Code/User/settings.json"
answer="$(printf '%s\n' '{"id":1,"method":"AnalyzeAppDataInventory"}' | "$here/scripts/wine-run.sh" "$cleaner" --stdio 2>/dev/null | tr -d '\r')"
rm -rf "$roaming/Code"
code_item="$(printf '%s' "$answer" | grep -o '{"id":"appdata-item-[0-9a-f]*","name":"Code",[^}]*}' || true)"
# The report's own warnings close the answer; the items carry theirs inside.
report_warnings="$(printf '%s' "$answer" | grep -o '"warnings":\[[^]]*\]}}$' || true)"
echo "[wine] inventory: $(printf '%s' "$answer" | grep -o '"installedEvidenceCount":[0-9]*') ${report_warnings}"
echo "[wine] Code item: ${code_item:0:300}"
failures=0
if [ "${#absent_views[@]}" -eq 0 ]; then
  echo "FAILED: the prefix has every Uninstall view, so an absent one is not tried here" >&2
  failures=$((failures + 1))
fi
if [ -z "$report_warnings" ]; then
  echo "FAILED: no warning list at the end of the inventory: ${answer:0:2000}" >&2
  failures=$((failures + 1))
fi
case "$report_warnings" in
  *'okunamadı'*) echo "FAILED: an Uninstall view was reported as unreadable (the prefix lacks: ${absent_views[*]:-none}): $report_warnings" >&2
    failures=$((failures + 1)) ;;
esac
case "$code_item" in
  *'"classification":"removed_app_data"'*) ;;
  *) echo "FAILED: Roaming\\Code was not inventoried as removed application data: ${answer:0:2000}" >&2
    failures=$((failures + 1)) ;;
esac
[ "$failures" -eq 0 ]
