# shellcheck shell=bash
# The environment every Wine process of this project runs in (wineboot,
# wineserver, wine), sourced by scripts/wine-prefix.sh, scripts/wine-run.sh
# and the Windows tests that talk to wineserver or reg themselves.
#
# Wine finds the Linux home through the environment only:
#   HOME             ntdll turns it into WINEHOMEDIR (and WINEHOME in the
#                    Windows environment); mountmgr expands "$HOME" in the
#                    targets of the profile's shell-folder links (Desktop,
#                    Documents, Downloads, Music, Pictures, Videos, Templates)
#   XDG_CONFIG_HOME  shell32 reads user-dirs.dirs there for those links
#   XDG_DATA_HOME    shell32's Recycle Bin is the freedesktop trash there
#                    (else WINEHOMEDIR/.local/share/Trash); winemenubuilder
#                    writes menu entries there
#   XDG_CACHE_HOME   appwiz.cpl's download cache for Gecko and Mono
# All of them point into the prefix, and WINEHOMEDIR is dropped so that
# nothing inherited names the real home. winemenubuilder, which writes menu
# entries and icons into the home, does not run at all.
#
#   wine_sandbox_env PREFIX           exports the sandbox into this shell
#   in_wine_sandbox PREFIX COMMAND... runs one command inside it
#   wine_profile_links PREFIX         the profile's shell folders that are links
#   wine_links_out PREFIX             those of them that lead out of the prefix
# TIDORA_DLL_OVERRIDES adds DLL overrides, e.g. "dism.exe=n" so that a
# stand-in program is run instead of Wine's own stub.

wine_sandbox_home() { # prefix
  printf '%s/home' "$1"
}

wine_sandbox_env() { # prefix
  local prefix="$1" home
  home="$(wine_sandbox_home "$prefix")"
  export WINEPREFIX="$prefix" WINEDEBUG=-all
  export HOME="$home"
  export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
  export XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state"
  unset WINEHOMEDIR
  # No Mono or Gecko installers: nothing here needs them and there is no network.
  export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d${TIDORA_DLL_OVERRIDES:+;$TIDORA_DLL_OVERRIDES}"
}

in_wine_sandbox() { # prefix, command...
  (
    wine_sandbox_env "$1"
    shift
    exec "$@"
  )
}

# The places where Wine makes the shell folders: the children of each profile
# (Desktop, Documents, Downloads, Music, Pictures, Videos) and its
# AppData\Roaming\Microsoft\Windows\Templates. Prints each link there, one a line.
wine_profile_links() { # prefix
  local users="$1/drive_c/users" entry
  for entry in "$users"/*/* "$users"/*/AppData/Roaming/Microsoft/Windows/*; do
    if [ -L "$entry" ]; then printf '%s\n' "$entry"; fi
  done
}

# Prints "link -> target" for each shell-folder link, or profile folder that
# is a link, that resolves outside the prefix; nothing for a sealed prefix.
wine_links_out() { # prefix
  local root link target
  root="$(realpath "$1")"
  while IFS= read -r link; do
    target="$(realpath -m "$link")"
    case "$target" in
      "$root" | "$root"/*) ;;
      *) printf '%s -> %s\n' "$link" "$(readlink "$link")" ;;
    esac
  done < <(
    for link in "$1"/drive_c/users/*; do
      if [ -L "$link" ]; then printf '%s\n' "$link"; fi
    done
    wine_profile_links "$1"
  )
}

# The AppData\Local folder of the prefix's user profile. Prints nothing and
# fails when the prefix has none.
wine_local_appdata() { # prefix (drive_c's parent)
  local found
  found="$(find "$1/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Local' | head -n 1)"
  [ -n "$found" ] || return 1
  printf '%s\n' "$found"
}

# Starts the calling script again on a virtual screen, for tests whose
# programs show windows or message boxes. A Wine session left from an earlier
# test has no display, so it is ended first. Returns only when the script
# already runs on the virtual screen.
rerun_on_virtual_display() { # prefix, script, its arguments...
  local prefix="$1"
  shift
  [ -z "${TIDORA_ON_DISPLAY:-}" ] || return 0
  in_wine_sandbox "$prefix" wineserver -k 2>/dev/null || true
  in_wine_sandbox "$prefix" wineserver -w 2>/dev/null || true
  exec env TIDORA_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x800x24" "$@"
}
