#!/usr/bin/env bash
# Throwaway Wine prefixes for the Windows tests and the run command.
#   wine-prefix.sh create DIR   make and initialise a prefix (once per run)
#   wine-prefix.sh remove DIR   stop its wineserver and delete it
# A prefix made here carries C:\tidora-throwaway-prefix with a random token;
# the Windows test programs refuse to run without it. ~/.wine is never used.
set -euo pipefail

command="${1:?create or remove}"
prefix="${2:?prefix directory}"
export WINEPREFIX="$prefix" WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs them and there is no network.
export WINEDLLOVERRIDES="mscoree=d;mshtml=d"

case "$command" in
  create)
    if [ -e "$prefix" ]; then
      "$0" remove "$prefix"
    fi
    mkdir -p "$prefix"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    token="$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    printf '%s' "$token" >"$prefix/drive_c/tidora-throwaway-prefix"
    # A directory link made from the Linux side, for the reparse-point tests.
    mkdir -p "$prefix/drive_c/tidora-link-target"
    ln -sfn tidora-link-target "$prefix/drive_c/tidora-link"
    printf 'keep' >"$prefix/drive_c/tidora-link-target/keep.txt"
    mkdir -p "$prefix/drive_c/tidora-clean-target"
    printf 'own' >"$prefix/drive_c/tidora-clean-target/own.tmp"
    ln -sfn ../tidora-link-target "$prefix/drive_c/tidora-clean-target/linked"
    echo "wine prefix ready: $prefix"
    ;;
  remove)
    if [ -f "$prefix/drive_c/tidora-throwaway-prefix" ] || [ ! -e "$prefix/drive_c" ]; then
      wineserver -k 2>/dev/null || true
      rm -rf "$prefix"
    else
      echo "not a throwaway prefix, left alone: $prefix" >&2
      exit 1
    fi
    ;;
  *)
    echo "unknown command: $command" >&2
    exit 2
    ;;
esac
