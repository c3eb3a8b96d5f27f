#!/usr/bin/env bash
# Installs what the page's build and browser tests need beyond Node: Debian's
# chromium, driven by the browser tests (no browser is ever downloaded by npm).
# Run as root. Idempotent: installs only what is missing.
set -euo pipefail

packages=(chromium fonts-dejavu-core)

# shellcheck source=lib/apt.sh
. "$(dirname "$0")/lib/apt.sh"
install_missing setup-web "${packages[@]}"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "setup-web: node and npm are required (Node 20 or newer)" >&2
  exit 1
fi
node_major="$(node -p 'process.versions.node.split(".")[0]')"
if [ "$node_major" -lt 20 ]; then
  echo "setup-web: Node $node_major found, Node 20 or newer is required" >&2
  exit 1
fi
