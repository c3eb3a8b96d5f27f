# Sourced by the Wine tests that need the installed-software evidence
# complete: an incomplete one withdraws every AppData leftover from the
# selection. Wine's own powershell.exe gives no package list, so
# install_package_query_stand_in <appx_stand_in.exe> puts the stand-in in
# PowerShell's place (its answer is chosen by the caller through
# TIDORA_APPX_STAND_IN); remove_package_query_stand_in, from the caller's
# EXIT trap, puts back what was there. The registry is left as the prefix
# has it: a fresh prefix lacks most Uninstall views, and a view that does
# not exist is an empty one, not missing evidence. Needs $prefix.

evidence_powershell="$prefix/drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe"

install_package_query_stand_in() {
  mkdir -p "$(dirname "$evidence_powershell")"
  if [ -e "$evidence_powershell" ] && [ ! -e "$evidence_powershell.tidora-saved" ]; then
    mv "$evidence_powershell" "$evidence_powershell.tidora-saved"
  fi
  cp "$1" "$evidence_powershell"
  export TIDORA_DLL_OVERRIDES="powershell.exe=n"
}

remove_package_query_stand_in() {
  if [ -e "$evidence_powershell.tidora-saved" ]; then
    mv -f "$evidence_powershell.tidora-saved" "$evidence_powershell"
  else
    rm -f "$evidence_powershell"
  fi
  return 0
}
