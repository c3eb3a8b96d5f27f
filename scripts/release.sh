#!/usr/bin/env bash
# Builds the shipped installer: the Windows programs (mingw-w64, Release),
# the package builder (natively), and dist/Installer.exe, which carries the
# current ZenvoraTidora.exe and Uninstall.exe in its appended package.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${TIDORA_SKIP_SETUP:-}" ]; then
  if [ "$(id -u)" -eq 0 ]; then scripts/setup.sh; else sudo scripts/setup.sh; fi
fi

version="${TIDORA_VERSION:-1.0.0}"
cmake --preset windows >/dev/null
cmake --build --preset windows --target ZenvoraTidora Installer Uninstall
cmake -S . -B build/tools -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/tools --target build_package

mkdir -p dist
build/tools/bin/build_package \
  --installer build/windows/bin/Installer.exe \
  --uninstaller build/windows/bin/Uninstall.exe \
  --program build/windows/bin/ZenvoraTidora.exe \
  --license tools/package/license.txt \
  --version "$version" \
  --output dist/Installer.exe
echo "dist/Installer.exe ($(stat -c %s dist/Installer.exe) bytes, version $version)"
