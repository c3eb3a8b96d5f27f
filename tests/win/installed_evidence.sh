# Sourced by the Wine tests that need the installed-software evidence
# complete: an incomplete one withdraws every AppData leftover from the
# selection. A fresh prefix lacks some Uninstall views (an unreadable view
# counts as missing evidence) and Wine's own powershell.exe gives no package
# list. complete_installed_evidence <appx_stand_in.exe> makes the missing
# views, empty, and puts the stand-in in PowerShell's place (its answer is
# chosen by the caller through TIDORA_APPX_STAND_IN);
# restore_installed_evidence, from the caller's EXIT trap, takes back what it
# made. Needs $prefix and $here.

evidence_powershell="$prefix/drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe"
evidence_made_keys=()

complete_installed_evidence() {
  local uninstall='Software\Microsoft\Windows\CurrentVersion\Uninstall' view hive
  for view in /reg:64 /reg:32; do
    for hive in HKLM HKCU; do
      if ! "$here/scripts/wine-run.sh" reg query "$hive\\$uninstall" "$view" >/dev/null 2>&1; then
        "$here/scripts/wine-run.sh" reg add "$hive\\$uninstall" "$view" /f >/dev/null 2>&1
        evidence_made_keys+=("$hive\\$uninstall|$view")
      fi
    done
  done
  mkdir -p "$(dirname "$evidence_powershell")"
  if [ -e "$evidence_powershell" ] && [ ! -e "$evidence_powershell.tidora-saved" ]; then
    mv "$evidence_powershell" "$evidence_powershell.tidora-saved"
  fi
  cp "$1" "$evidence_powershell"
  export TIDORA_DLL_OVERRIDES="powershell.exe=n"
}

restore_installed_evidence() {
  local made
  for made in "${evidence_made_keys[@]}"; do
    "$here/scripts/wine-run.sh" reg delete "${made%|*}" "${made#*|}" /f >/dev/null 2>&1 || true
  done
  evidence_made_keys=()
  if [ -e "$evidence_powershell.tidora-saved" ]; then
    mv -f "$evidence_powershell.tidora-saved" "$evidence_powershell"
  else
    rm -f "$evidence_powershell"
  fi
  return 0
}
