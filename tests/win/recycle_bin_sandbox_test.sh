#!/usr/bin/env bash
# The Recycle Bin rule cleaned through the built cleaner under Wine must empty
# the prefix's own bin and leave the real trash of the user running the tests
# alone: Wine's Recycle Bin is the freedesktop trash of the home it was given.
# A uniquely named file is planted in the real trash (and removed at the end);
# the profile's shell folders must be plain folders inside the prefix.
set -euo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"
. "$here/scripts/lib/wine-env.sh"

# Writes a trashed file and its .trashinfo into the trash at $1.
plant() { # trash, name, content, original path
  mkdir -p "$1/files" "$1/info"
  printf '%s' "$3" >"$1/files/$2"
  printf '[Trash Info]\nPath=%s\nDeletionDate=%s\n' "$4" "$(date +%Y-%m-%dT%H:%M:%S)" >"$1/info/$2.trashinfo"
}
fingerprint() { # trash, name
  (cd "$1" && sha256sum "files/$2" "info/$2.trashinfo" && stat -c '%n %s %Y %i' "files/$2" "info/$2.trashinfo")
}

real_trash="${XDG_DATA_HOME:-$HOME/.local/share}/Trash"
name="zv-sandbox-$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n').txt"
# The folders this test is about to make, innermost first.
made=()
for dir in "$real_trash/files" "$real_trash/info"; do
  [ -e "$dir" ] || made+=("$dir")
done
dir="$real_trash"
while [ ! -e "$dir" ]; do
  made+=("$dir")
  dir="$(dirname "$dir")"
done
tidy() {
  rm -f "$real_trash/files/$name" "$real_trash/info/$name.trashinfo"
  # Folders this test made go again, each only if nothing else came in.
  local dir
  for dir in "${made[@]}"; do rmdir "$dir" 2>/dev/null || true; done
}
trap tidy EXIT
plant "$real_trash" "$name" "planted by the sandbox test" "$HOME/$name"
real_before="$(fingerprint "$real_trash" "$name")"

prefix_trash="$(wine_sandbox_home "$prefix")/.local/share/Trash"
prefix_name="zv-prefix-bin.txt"
rm -f "$prefix_trash/files/$prefix_name" "$prefix_trash/info/$prefix_name.trashinfo"
plant "$prefix_trash" "$prefix_name" "in the prefix's own bin" "$prefix/drive_c/$prefix_name"

coproc CLEANER { "$here/scripts/wine-run.sh" "$exe" --stdio 2>/dev/null; }
ask() { printf '%s\n' "$1" >&"${CLEANER[1]}"; IFS= read -r answer <&"${CLEANER[0]}"; printf '%s' "${answer%$'\r'}"; }
begin="$(ask '{"id":1,"method":"BeginAnalysis"}')"
analysis="$(ask '{"id":2,"method":"Analyze","params":[["recycle_bin"]]}')"
plan="" plan_id="" clean="" again=""
# The bin must hold the prefix's item alone before anything is emptied: more
# would mean Wine sees another trash, and the clean would empty it.
only_ours='"path":"Tüm sürücüler","sizeBytes":23,"fileCount":1,'
if printf '%s' "$analysis" | grep -qF -- "$only_ours"; then
  plan="$(ask '{"id":3,"method":"PlanClean","params":[{"ruleKeys":["recycle_bin"]}]}')"
  plan_id="$(printf '%s' "$plan" | sed -n 's/.*"result":{"id":"\(plan-[0-9a-f]*\)".*/\1/p')"
  clean="$(ask "{\"id\":4,\"method\":\"Clean\",\"params\":[{\"ruleKeys\":[\"recycle_bin\"],\"planId\":\"$plan_id\"}]}")"
  again="$(ask '{"id":5,"method":"Analyze","params":[["recycle_bin"]]}')"
fi
exec {CLEANER[1]}>&-
wait "$CLEANER_PID" || true
real_after="$(fingerprint "$real_trash" "$name" 2>&1 || true)"

failures=0
check() { # description, condition
  if ! eval "$2"; then echo "FAILED: $1"; failures=$((failures + 1)); fi
}
has() { printf '%s' "$1" | grep -qF -- "$2"; }
plain_inside() { # profile folder
  [ -d "$1" ] && [ ! -L "$1" ] && case "$(realpath "$1")" in "$(realpath "$prefix")"/*) true ;; *) false ;; esac
}
profile="$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)"
for folder in Desktop Documents Downloads Music Pictures Videos AppData/Roaming/Microsoft/Windows/Templates; do
  check "$folder is a plain folder inside the prefix" 'plain_inside "$profile/$folder"'
done
check "no profile folder links out of the prefix" '[ -z "$(wine_links_out "$prefix")" ]'
check "the bin holds the prefix's item only (else nothing was cleaned)" 'has "$analysis" "$only_ours"'
check "plan made" '[ -n "$plan_id" ]'
check "clean empties the bin" 'has "$clean" "\"message\":\"1 geri dönüşüm kutusu öğesi kalıcı olarak silindi.\""'
check "the prefix's bin is empty afterwards" '[ ! -e "$prefix_trash/files/$prefix_name" ] && [ ! -e "$prefix_trash/info/$prefix_name.trashinfo" ]'
check "nothing left to analyze" '! has "$again" "Tüm sürücüler"'
check "the real trash item is untouched" '[ "$real_after" = "$real_before" ]'

if [ "$failures" -ne 0 ]; then
  echo "answers:"
  printf '%s\n' "$begin" "$analysis" "$plan" "$clean" "$again"
  printf 'real trash item before:\n%s\nafter:\n%s\n' "$real_before" "$real_after"
  exit 1
fi
echo "Recycle Bin clean under Wine: the prefix's bin emptied ($(printf '%s' "$clean" | grep -o '"message":"[^"]*"' | head -n 1)), $real_trash/files/$name untouched"
