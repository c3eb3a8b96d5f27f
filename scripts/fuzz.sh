#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz, seeds their corpora
# from a generated valid package, a few paths and line-mode requests (and
# fuzz/bridge-seeds and fuzz/http-head-seeds for the page bridge,
# fuzz/quarantine-manifest-seeds for the quarantine manifest), runs each
# for the given number of seconds (default 30) and reports executions and
# findings. Exits non-zero
# when a target found a crash.
#
#   scripts/fuzz.sh [seconds]
#
# Needs clang 16 or newer with its runtime (Debian: clang-16 libclang-rt-16-dev);
# older clang cannot compile the std::expected of libstdc++.
set -euo pipefail

seconds="${1:-30}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"

cxx="${FUZZ_CXX:-}"
if [[ -z "$cxx" ]]; then
  for version in 19 18 17 16; do
    if command -v "clang++-$version" > /dev/null; then cxx="clang++-$version"; break; fi
  done
fi
if [[ -z "$cxx" ]]; then
  echo "fuzz: clang++ 16 or newer not found (apt-get install clang-16 libclang-rt-16-dev)" >&2
  exit 2
fi
cc="${cxx/clang++/clang}"

mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" -DTIDORA_FUZZ=ON -DBUILD_TESTING=OFF > "$build/configure.log" 2>&1 \
  || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target fuzz_zip_reader fuzz_package fuzz_windows_path fuzz_line_mode fuzz_bridge fuzz_http_head fuzz_elevated_frames fuzz_appx_packages fuzz_quarantine_manifest fuzz_settings fuzz_chromium_profiles fuzz_update_package_list fuzz_steam_library_list fuzz_seeds

seeds="$build/seeds"
"$build/fuzz/fuzz_seeds" "$seeds"

status=0
total_executions=0
total_findings=0
targets_run=0
for target in fuzz_zip_reader fuzz_package fuzz_windows_path fuzz_line_mode fuzz_bridge fuzz_http_head fuzz_elevated_frames fuzz_appx_packages fuzz_quarantine_manifest fuzz_settings fuzz_chromium_profiles fuzz_update_package_list fuzz_steam_library_list; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  log="$build/$target.log"
  # Run in the findings folder so every artefact lands there.
  (cd "$findings" && "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
     -timeout=10 -rss_limit_mb=4096 -max_len=65536 "$corpus" "$seeds" "$root/fuzz/bridge-seeds" "$root/fuzz/http-head-seeds" "$root/fuzz/quarantine-manifest-seeds") > "$log" 2>&1 || true
  executions="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)"
  crashes="$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)"
  coverage="$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)"
  echo "$target: ${executions:-0} executions in ${seconds} s, ${coverage:-cov: ?}, findings: $crashes (log: $log)"
  total_executions=$((total_executions + ${executions:-0}))
  total_findings=$((total_findings + crashes))
  targets_run=$((targets_run + 1))
  if [[ "$crashes" -gt 0 ]]; then
    find "$findings" -type f | sed 's/^/  /'
    status=1
  fi
done
echo "fuzz: $targets_run targets, $total_executions executions in ${seconds} s each, $total_findings findings"
exit "$status"
