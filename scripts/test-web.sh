#!/usr/bin/env bash
# Builds and tests the page in web/: npm ci (when the lock file changed),
# type check, production build, unit tests (Vitest) and browser tests
# (Playwright driving Debian's chromium against the built page).
# Ends with one summary line; exits non-zero when any step failed.
# Expects scripts/setup-web.sh to have run (it installs chromium).
set -uo pipefail
cd "$(dirname "$0")/../web"

export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
export CHROMIUM_PATH="${CHROMIUM_PATH:-/usr/bin/chromium}"

fail() {
  echo "web: $1"
  exit 1
}

[ -x "$CHROMIUM_PATH" ] || fail "chromium not found at $CHROMIUM_PATH (run scripts/setup-web.sh as root)"

# npm ci wipes node_modules; skip it when the installed tree matches the lock file.
if [ ! -d node_modules ] || ! cmp -s <(sha256sum <package-lock.json) node_modules/.zenvora-lock-sha256 2>/dev/null; then
  echo "=== npm ci ==="
  npm ci --no-audit --no-fund || fail "npm ci failed"
  sha256sum <package-lock.json >node_modules/.zenvora-lock-sha256
fi

echo "=== type check ==="
npx tsc -p tsconfig.json --noEmit || fail "type check failed"

echo "=== build ==="
npx vite build || fail "build failed"

echo "=== unit tests ==="
unit_log="$(mktemp)"
trap 'rm -f "$unit_log" "${browser_log:-}"' EXIT
npx vitest run --reporter=default 2>&1 | tee "$unit_log"
unit_status=${PIPESTATUS[0]}
unit_passed="$(sed 's/\x1b\[[0-9;]*m//g' "$unit_log" | grep -E '^ +Tests ' | grep -oE '[0-9]+ passed' | grep -oE '[0-9]+' | tail -n 1)"
[ "$unit_status" -eq 0 ] || fail "unit tests failed"

echo "=== browser tests ==="
browser_log="$(mktemp)"
rm -rf test-results/screens
npx playwright test 2>&1 | tee "$browser_log"
browser_status=${PIPESTATUS[0]}
browser_passed="$(sed 's/\x1b\[[0-9;]*m//g' "$browser_log" | grep -oE '^ +[0-9]+ passed' | grep -oE '[0-9]+' | tail -n 1)"
[ "$browser_status" -eq 0 ] || fail "browser tests failed (see web/test-results/)"

echo
echo "web: ${unit_passed:-?} unit tests passed, ${browser_passed:-?} browser tests passed (screenshots in web/test-results/screens)"
