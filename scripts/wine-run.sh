#!/usr/bin/env bash
# Runs a Windows program inside the prefix named by TIDORA_WINEPREFIX, made by
# scripts/wine-prefix.sh (a throwaway one, or a lasting one from `ensure`), in
# the prefix's sandbox (scripts/lib/wine-env.sh). Only a throwaway prefix's
# token is handed to the program: the Windows test programs refuse to run
# without it, so they never run in a lasting prefix.
set -euo pipefail
prefix="${TIDORA_WINEPREFIX:?TIDORA_WINEPREFIX must name a prefix made by scripts/wine-prefix.sh}"
# shellcheck source=lib/wine-env.sh
. "$(dirname "$0")/lib/wine-env.sh"
marker="$prefix/drive_c/tidora-throwaway-prefix"
if [ ! -f "$marker" ] && [ ! -f "$prefix/drive_c/tidora-user-prefix" ]; then
  echo "no prefix made by scripts/wine-prefix.sh at $prefix" >&2
  exit 3
fi
if [ ! -d "$(wine_sandbox_home "$prefix")" ]; then
  echo "wine prefix $prefix has no home of its own: make it again with scripts/wine-prefix.sh" >&2
  exit 3
fi
outside="$(wine_links_out "$prefix")"
if [ -n "$outside" ]; then
  printf 'wine prefix %s: profile folders link out of the prefix:\n%s\n' "$prefix" "$outside" >&2
  exit 3
fi
unset TIDORA_THROWAWAY_TOKEN
if [ -f "$marker" ]; then
  TIDORA_THROWAWAY_TOKEN="$(cat "$marker")"
  export TIDORA_THROWAWAY_TOKEN
fi
wine_sandbox_env "$prefix"
exec wine "$@"
