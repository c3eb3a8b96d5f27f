# shellcheck shell=bash
# Sourced by the Wine tests and benchmarks that judge line-mode answers and
# files on disk: each check names what it expects, is evaluated in the
# caller's shell and counts a failure without stopping the script, so that
# one run reports every broken promise; the caller ends with failures.
#   check DESCRIPTION CONDITION  evaluates CONDITION; prints FAILED and counts when false
#   has TEXT PART                 whether TEXT holds PART, byte for byte

failures=0

check() { # description, condition
  if ! eval "$2"; then
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}

has() { printf '%s' "$1" | grep -qF -- "$2"; }
