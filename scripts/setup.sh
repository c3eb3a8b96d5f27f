#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
# Run as root. Idempotent: what is already installed is not installed again.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
third_party="$here/third_party/src"

packages=(
  build-essential cmake ninja-build pkg-config clang
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev mingw-w64-tools
  libz-mingw-w64-dev
  wine wine64 faketime
  xvfb xdotool imagemagick
  clang-16 libclang-rt-16-dev
  googletest libgtest-dev
  nlohmann-json3-dev
  libssl-dev libsqlite3-dev zlib1g-dev
  libcpp-httplib-dev
  dpkg-dev tcl
)

# shellcheck source=lib/apt.sh
. "$here/scripts/lib/apt.sh"
install_missing setup "${packages[@]}"

# The Windows build compiles SQLite and cpp-httplib from Debian's source
# packages; deb-src entries are needed for apt-get source.
deb_src=/etc/apt/sources.list.d/zenvora-deb-src.sources
if [ ! -f "$deb_src" ]; then
  cat >"$deb_src" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt-get update -qq
fi

fetch_source() { # package, marker directory name pattern
  local pkg="$1"
  if ! compgen -G "$third_party/$pkg-*/" >/dev/null; then
    mkdir -p "$third_party"
    (cd "$third_party" && apt-get source -qq --download-only "$pkg" && \
      dpkg-source -x "$pkg"_*.dsc >/dev/null)
    rm -f "$third_party"/*.tar.* "$third_party"/*.dsc "$third_party"/*.debian.tar.*
  fi
}
fetch_source sqlite3
fetch_source cpp-httplib

# The page: Debian's chromium for its browser tests.
"$here/scripts/setup-web.sh"

echo "setup: done"
