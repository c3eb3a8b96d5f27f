#!/usr/bin/env bash
# A quarantine clean whose manifest needs parts, under Wine with the real
# limits, in a throwaway prefix of its own: 8,200 files whose paths are about
# 3,600 characters long (about 35 MB of manifest, two parts), listed, then
# purged. Minutes long, so it is a benchmark, not a Wine test (those stay
# under a minute; the parts themselves are tested natively and in
# tidora_win_tests). bench/quarantine_parts_wine_clean.sh takes other sizes.
#   bench/quarantine_parts_wine_bench.sh build/windows/bin/ZenvoraTidora.exe
set -euo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d /tmp/zv-parts-bench.XXXXXX)"
export TIDORA_WINEPREFIX="$work/prefix"
trap '"$here/scripts/wine-prefix.sh" remove "$TIDORA_WINEPREFIX" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
"$here/scripts/wine-prefix.sh" create "$TIDORA_WINEPREFIX" >/dev/null
TIDORA_PARTS_FILES=8200 TIDORA_PARTS_PATH_LENGTH=3900 TIDORA_PARTS_NAME_LENGTH=180 TIDORA_PARTS_FINISH=purge \
  "$here/bench/quarantine_parts_wine_clean.sh" "$exe"
