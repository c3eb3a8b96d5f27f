#!/usr/bin/env bash
# Builds the Windows programs and starts the cleaner under Wine in a throwaway
# prefix, in line mode: type one JSON request per line, for example
#   {"id":1,"method":"BeginAnalysis"}
# and end with Ctrl-D. The prefix is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
as_root scripts/setup.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows --target ZenvoraTidora

prefix="$(mktemp -d /tmp/tidora-wine-XXXXXX)"
trap 'scripts/wine-prefix.sh remove "$prefix"' EXIT
scripts/wine-prefix.sh create "$prefix" >/dev/null
echo 'ZenvoraTidora --stdio: one JSON request per line, e.g. {"id":1,"method":"BeginAnalysis"}; Ctrl-D ends.' >&2
TIDORA_WINEPREFIX="$prefix" scripts/wine-run.sh build/windows/bin/ZenvoraTidora.exe --stdio
