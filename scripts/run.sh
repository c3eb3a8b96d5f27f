#!/usr/bin/env bash
# Builds the Windows programs and starts the cleaner under Wine with its
# window: Debian's chromium in app mode on the page the program serves. Without
# a display the program prints the page's address instead, for any browser on
# this machine. `scripts/run.sh --stdio` starts the line mode.
#
# The Wine prefix is kept between runs, so history and quarantine persist:
#   ${XDG_DATA_HOME:-~/.local/share}/zenvora-tidora/wine   (TIDORA_USER_PREFIX)
# It is a sandbox: its home, data folder, trash and profile folders all lie
# inside it, so nothing the cleaner may delete, move or empty is outside.
set -euo pipefail
cd "$(dirname "$0")/.."

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
as_root scripts/setup.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows --target ZenvoraTidora

prefix="${TIDORA_USER_PREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/zenvora-tidora/wine}"
scripts/wine-prefix.sh ensure "$prefix" >/dev/null

if [ -n "${DISPLAY:-}" ]; then
  # A program of this system, started by the cleaner through Wine.
  TIDORA_BROWSER="Z:$(pwd | tr / '\\')\\scripts\\lib\\wine-chromium.sh"
  echo "ZenvoraTidora: the window opens on $DISPLAY; closing it ends the program." >&2
else
  TIDORA_BROWSER=print
  echo "ZenvoraTidora: no display; open the address below in a browser on this machine." >&2
fi
export TIDORA_BROWSER
TIDORA_WINEPREFIX="$prefix" exec scripts/wine-run.sh build/windows/bin/ZenvoraTidora.exe "$@"
