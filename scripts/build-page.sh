#!/usr/bin/env bash
# Builds the page in web/ into the given folder, for the Windows build to
# compile into ZenvoraTidora.exe. Installs the page's packages from the lock
# file first when they are missing or stale (the same check as test-web.sh).
set -euo pipefail
out="${1:?output folder}"
cd "$(dirname "$0")/../web"
if [ ! -d node_modules ] || ! cmp -s <(sha256sum <package-lock.json) node_modules/.zenvora-lock-sha256 2>/dev/null; then
  npm ci --no-audit --no-fund >/dev/null
  sha256sum <package-lock.json >node_modules/.zenvora-lock-sha256
fi
npx vite build --outDir "$out" --emptyOutDir --logLevel warn
