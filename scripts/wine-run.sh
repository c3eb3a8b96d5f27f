#!/usr/bin/env bash
# Runs a Windows program inside the throwaway prefix named by TIDORA_WINEPREFIX
# (made by wine-prefix.sh), handing it the prefix's token.
set -euo pipefail
prefix="${TIDORA_WINEPREFIX:?TIDORA_WINEPREFIX must name a prefix made by scripts/wine-prefix.sh}"
marker="$prefix/drive_c/tidora-throwaway-prefix"
if [ ! -f "$marker" ]; then
  echo "no throwaway prefix at $prefix" >&2
  exit 3
fi
# TIDORA_DLL_OVERRIDES adds overrides, e.g. "dism.exe=n" so that a stand-in
# program is run instead of Wine's own stub.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d${TIDORA_DLL_OVERRIDES:+;$TIDORA_DLL_OVERRIDES}"
TIDORA_THROWAWAY_TOKEN="$(cat "$marker")"
export TIDORA_THROWAWAY_TOKEN
exec wine "$@"
