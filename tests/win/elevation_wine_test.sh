#!/usr/bin/env bash
# The elevated clean between two real processes under Wine: the test program
# is the parent and, started again through "runas", the worker; the built
# cleaner (copied into the prefix) is a worker that must refuse this parent.
set -euo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
tests="${2:?path to the elevation test program}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"

folder="$prefix/drive_c/tidora-elevation"
mkdir -p "$folder"
cp "$exe" "$folder/ZenvoraTidora.exe"
export TIDORA_CLEANER_EXE='C:\tidora-elevation\ZenvoraTidora.exe'
# Wine hands the environment on to the programs it starts, the worker included.
export WINEDEBUG=-all
"$here/scripts/wine-run.sh" "$tests"
