#!/bin/sh
# Debian's chromium as the cleaner's window under Wine: the cleaner starts this
# host program (TIDORA_BROWSER=Z:\...\wine-chromium.sh) with the app-mode
# arguments. Chromium refuses to run as root without --no-sandbox.
# CHROMIUM_PATH names another chromium build.
# Its own diagnostics go to TIDORA_CHROMIUM_LOG (default: nowhere).
set -eu
extra="--disable-features=Translate,MediaRouter --lang=tr --disable-quic"
# --test-type hides the warning bar about --no-sandbox.
[ "$(id -u)" -eq 0 ] && extra="$extra --no-sandbox --test-type"
exec "${CHROMIUM_PATH:-/usr/bin/chromium}" $extra "$@" 2>>"${TIDORA_CHROMIUM_LOG:-/dev/null}"
