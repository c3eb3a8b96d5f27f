#!/usr/bin/env bash
# AppData measures under Wine (not a test), in a throwaway prefix:
# - the AppData folder scan against the analysis walk over one tree of
#   <folders> x <files-per-folder> files;
# - the installed-software evidence with 2,000 planted Uninstall entries and
#   200 running stand-in processes.
#   bench/appdata_wine_bench.sh [folders] [files-per-folder]
# Needs the Windows build (cmake --build --preset windows).
set -euo pipefail
folders="${1:-2000}"
per_folder="${2:-50}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/windows"
prefix="$root/build/appdata-bench-prefix"
export TIDORA_WINEPREFIX="$prefix"
"$root/scripts/wine-prefix.sh" create "$prefix" >/dev/null
cleanup() {
  (. "$root/scripts/lib/wine-env.sh"; wine_sandbox_env "$prefix"; wineserver -k 2>/dev/null || true)
  "$root/scripts/wine-prefix.sh" remove "$prefix" >/dev/null
}
trap cleanup EXIT
run() { "$root/scripts/wine-run.sh" "$@"; }

tree="$prefix/drive_c/tidora-bench-tree"
for ((d = 0; d < folders; d++)); do
  folder="$tree/group$((d % 10))/folder$d"
  mkdir -p "$folder"
  for ((f = 0; f < per_folder; f++)); do printf '0123456789' >"$folder/file$f.tmp"; done
done
echo "scan: $(run "$build/bin/appdata_bench.exe" scan 'C:\tidora-bench-tree' | tr -d '\r')"

mkdir -p "$prefix/drive_c/tidora-bench"
python3 - "$prefix/drive_c/tidora-bench/uninstall.reg" <<'PY'
import sys
lines = ["Windows Registry Editor Version 5.00", ""]
for i in range(2000):
    root = "HKEY_LOCAL_MACHINE" if i % 2 else "HKEY_CURRENT_USER"
    lines += [f"[{root}\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\BenchApp{i}]",
              f"\"DisplayName\"=\"Bench App {i}\"", "\"Publisher\"=\"Bench Vendor Ltd\"",
              f"\"DisplayIcon\"=\"C:\\\\Bench\\\\app{i}.exe,0\"", f"\"InstallLocation\"=\"C:\\\\Bench\\\\App{i}\"", ""]
open(sys.argv[1], "w", encoding="utf-16").write("\r\n".join(lines))
PY
run reg import 'C:\tidora-bench\uninstall.reg' >/dev/null 2>&1
cp "$build/tests/win/appx_stand_in.exe" "$prefix/drive_c/tidora-bench/sleeper.exe"
export TIDORA_APPX_STAND_IN=sleep TIDORA_STAND_IN_SLEEP_SECONDS=600
for ((i = 0; i < 200; i++)); do run 'C:\tidora-bench\sleeper.exe' >/dev/null 2>&1 & done
unset TIDORA_APPX_STAND_IN TIDORA_STAND_IN_SLEEP_SECONDS
sleep 20
echo "evidence: $(run "$build/bin/appdata_bench.exe" evidence | tr -d '\r' | tr '\n' ' ')"
