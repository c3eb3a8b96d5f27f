#!/usr/bin/env bash
# The installed-software evidence under Wine: puts the package query's
# stand-in into the prefix, then runs the Windows tests that use it. The
# tests with PowerShell missing run as the prefix is, with whatever Wine
# itself has in PowerShell's place.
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

# The inventory through the cleaner's line mode: a Visual Studio Code folder
# under Roaming with no installed editor and nothing running is removed
# application data; the answer names it.
roaming="$(find "$prefix/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Roaming' | head -n 1)"
mkdir -p "$roaming/Code/User"
printf '{}' >"$roaming/Code/User/settings.json"
answer="$(printf '%s\n' '{"id":1,"method":"AnalyzeAppDataInventory"}' | "$here/scripts/wine-run.sh" "$cleaner" --stdio 2>/dev/null | tr -d '\r')"
code_item="$(printf '%s' "$answer" | grep -o '{"id":"appdata-item-[0-9a-f]*","name":"Code",[^}]*}' || true)"
echo "[wine] inventory: $(printf '%s' "$answer" | grep -o '"installedEvidenceCount":[0-9]*')"
echo "[wine] Code item: ${code_item:0:300}"
case "$code_item" in
  *'"classification":"removed_app_data"'*) ;;
  *) echo "Roaming\\Code was not inventoried as removed application data: ${answer:0:2000}" >&2; exit 1 ;;
esac
rm -rf "$roaming/Code"
