#!/usr/bin/env bash
# The whole AppData inventory over a large planted profile (not a test):
# <folders> folders holding <files> files in all, spread over Local, Roaming
# and LocalLow (bench/plant_appdata_profile.py). For each side it prints the
# run's wall time against its budget, how many of the planted folders the
# run measured completely, the inventory's files per second against the
# analysis walk over the same folders, and the peak memory.
#   bench/appdata_inventory_bench.sh [native|wine|both] [folders] [files]
# native: a fake machine over a host folder under build/, run by the Release
#   build in build/bench:
#     cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
#     cmake --build build/bench -j4 --target tidora_appdata_bench
#   (TIDORA_NATIVE_APPDATA_BENCH names another build of it).
# wine: the Windows build (cmake --build --preset windows) in a throwaway
#   prefix whose profile holds the planted folders.
# The planted trees are deleted afterwards.
set -euo pipefail
side="${1:-both}"
folders="${2:-300}"
files="${3:-1000000}"
root="$(cd "$(dirname "$0")/.." && pwd)"
plant="$root/bench/plant_appdata_profile.py"

# About 4 KiB of disk per small file, twice over for safety.
need_kib=$((files * 8))
free_kib="$(df -k --output=avail "$root/build" | tail -1)"
if [ "$free_kib" -lt "$need_kib" ]; then
  echo "not enough disk for $files files: ${free_kib} KiB free, ${need_kib} KiB wanted" >&2
  exit 1
fi

host="$root/build/appdata-inventory-bench-root"
prefix="$root/build/appdata-inventory-bench-prefix"
cleanup() {
  rm -rf "$host" "$host.time"
  if [ -d "$prefix" ]; then
    (. "$root/scripts/lib/wine-env.sh"; wine_sandbox_env "$prefix"; wineserver -k 2>/dev/null || true)
    "$root/scripts/wine-prefix.sh" remove "$prefix" >/dev/null
  fi
}
trap cleanup EXIT

native() {
  local bench="${TIDORA_NATIVE_APPDATA_BENCH:-$root/build/bench/bench/tidora_appdata_bench}"
  rm -rf "$host" "$host.time"
  echo "native: $(python3 "$plant" "$host/C/Users/Test/AppData" "$folders" "$files")"
  # Written back first, so that the disk is quiet while the runs are timed;
  # the inodes stay in the cache, as they do for the Wine run.
  sync -f "$host"
  /usr/bin/time -v "$bench" inventory "$host" 2>"$host.time" | sed 's/^/native: /'
  grep -E 'Maximum resident|Elapsed' "$host.time" | sed 's/^\s*/native: time: /'
  rm -rf "$host" "$host.time"
}

wine_side() {
  local build="$root/build/windows" profile
  export TIDORA_WINEPREFIX="$prefix"
  "$root/scripts/wine-prefix.sh" create "$prefix" >/dev/null
  profile="$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)"
  echo "wine: profile $profile"
  echo "wine: $(python3 "$plant" "$profile/AppData" "$folders" "$files")"
  sync -f "$profile"
  # The program prints its own peak working set; time's maximum resident set
  # of the wine process that runs it is a check on that figure.
  /usr/bin/time -v "$root/scripts/wine-run.sh" "$build/bin/appdata_bench.exe" inventory 2>"$prefix.time" |
    tr -d '\r' | sed 's/^/wine: /'
  grep -E 'Maximum resident|Elapsed' "$prefix.time" | sed 's/^\s*/wine: time: /'
  rm -f "$prefix.time"
  cleanup
}

case "$side" in
  native) native ;;
  wine) wine_side ;;
  both) native; wine_side ;;
  *) echo "native, wine or both" >&2; exit 2 ;;
esac
