#!/usr/bin/env bash
# Sandboxed Wine prefixes for the Windows tests and the run command.
#   wine-prefix.sh create DIR   make and initialise a throwaway prefix (once per run)
#   wine-prefix.sh ensure DIR   make a lasting prefix at DIR unless this project's
#                               own is already there; check its sandbox either way
#   wine-prefix.sh remove DIR   stop its wineserver and delete a throwaway prefix
# A throwaway prefix carries C:\tidora-throwaway-prefix with a random token;
# the Windows test programs refuse to run without it. A lasting prefix carries
# C:\tidora-user-prefix instead, so that the test programs refuse it and
# `remove` leaves it (and the history and quarantine in it) alone.
#
# Every prefix is a sandbox: Wine runs with a home of its own inside the prefix
# (scripts/lib/wine-env.sh) from the first wineboot on, and the profile's shell
# folders, which Wine makes as links into that home, are plain folders.
# ~/.wine and the real home are never used.
set -euo pipefail

command="${1:?create, ensure or remove}"
prefix="${2:?prefix directory}"
# shellcheck source=lib/wine-env.sh
. "$(dirname "$0")/lib/wine-env.sh"
throwaway_marker="$prefix/drive_c/tidora-throwaway-prefix"
user_marker="$prefix/drive_c/tidora-user-prefix"

# Replaces the profile's shell-folder links by empty folders. A link that
# leaves the prefix means Wine once saw a real home: nothing is changed then
# and the command fails, naming the links.
seal_profiles() {
  local outside link
  outside="$(wine_links_out "$prefix")"
  if [ -n "$outside" ]; then
    echo "wine prefix $prefix: profile folders link out of the prefix, left as they are:" >&2
    printf '%s\n' "$outside" | sed 's/^/  /' >&2
    return 1
  fi
  while IFS= read -r link; do
    rm "$link"
    mkdir "$link"
  done < <(wine_profile_links "$prefix")
}

# wineboot with the sandbox in place before Wine first starts in the prefix.
boot() {
  mkdir -p "$prefix"
  wine_sandbox_env "$prefix"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  seal_profiles
}

case "$command" in
  create)
    if [ -e "$prefix" ]; then
      "$0" remove "$prefix"
    fi
    boot
    token="$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    printf '%s' "$token" >"$throwaway_marker"
    # A directory link made from the Linux side, for the reparse-point tests.
    mkdir -p "$prefix/drive_c/tidora-link-target"
    ln -sfn tidora-link-target "$prefix/drive_c/tidora-link"
    printf 'keep' >"$prefix/drive_c/tidora-link-target/keep.txt"
    mkdir -p "$prefix/drive_c/tidora-clean-target"
    printf 'own' >"$prefix/drive_c/tidora-clean-target/own.tmp"
    ln -sfn ../tidora-link-target "$prefix/drive_c/tidora-clean-target/linked"
    printf 'kept' >"$prefix/drive_c/tidora-link-target/linked-file.txt"
    ln -sfn ../tidora-link-target/linked-file.txt "$prefix/drive_c/tidora-clean-target/file-link"
    # File and folder links, for the opens by name that must refuse them.
    mkdir -p "$prefix/drive_c/tidora-delete"
    ln -sfn ../tidora-link-target/linked-file.txt "$prefix/drive_c/tidora-delete/file-link"
    ln -sfn ../tidora-link-target "$prefix/drive_c/tidora-delete/folder-link"
    mkdir -p "$prefix/drive_c/tidora-empty-target"
    ln -sfn ../tidora-empty-target "$prefix/drive_c/tidora-delete/empty-folder-link"
    # A folder to put, by renaming its parent, where an opened folder was: its
    # "sub" is a link to a folder with an "inner" of its own.
    mkdir -p "$prefix/drive_c/tidora-swap/a" "$prefix/drive_c/tidora-swap/b/sub/inner" \
      "$prefix/drive_c/tidora-swap-target/inner"
    printf 'keep' >"$prefix/drive_c/tidora-swap-target/inner/keep.txt"
    ln -sfn ../../tidora-swap-target "$prefix/drive_c/tidora-swap/a/sub"
    echo "wine prefix ready: $prefix"
    ;;
  ensure)
    if [ -f "$user_marker" ]; then
      [ -d "$(wine_sandbox_home "$prefix")" ] || {
        echo "wine prefix $prefix has no home of its own" >&2
        exit 1
      }
      seal_profiles
      echo "wine prefix kept: $prefix"
    elif [ -f "$throwaway_marker" ]; then
      echo "a throwaway prefix, not made for keeping: $prefix" >&2
      exit 1
    elif [ -e "$prefix" ] && [ -n "$(ls -A "$prefix")" ]; then
      echo "not this project's prefix, left alone: $prefix" >&2
      exit 1
    else
      boot
      printf 'Zenvora Tidora\n' >"$user_marker"
      echo "wine prefix ready: $prefix"
    fi
    ;;
  remove)
    if [ -f "$throwaway_marker" ] || [ ! -e "$prefix/drive_c" ]; then
      if [ -d "$prefix" ]; then
        in_wine_sandbox "$prefix" wineserver -k 2>/dev/null || true
      fi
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
