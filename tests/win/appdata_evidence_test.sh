#!/usr/bin/env bash
# The installed-software evidence under Wine: puts the package query's
# stand-in into the prefix, then runs the Windows tests that use it.
set -euo pipefail
tests="${1:?path to tidora_appdata_win_tests.exe}"
stand_in="${2:?path to appx_stand_in.exe}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"
mkdir -p "$prefix/drive_c/tidora-appdata"
cp "$stand_in" "$prefix/drive_c/tidora-appdata/appx_stand_in.exe"
# The stand-ins run as what they are, not as Wine's own programs of that name.
export TIDORA_DLL_OVERRIDES="powershell.exe=n;code.exe=n"
"$here/scripts/wine-run.sh" "$tests" "${@:3}"
