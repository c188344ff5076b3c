#!/usr/bin/env bash
# quillo's bash completion offers the verbs, each verb's own options and the
# values of --syntax and --from.
#   completion.sh COMPLETION   (quillo-completion.bash as the build made it)
set -uo pipefail
source "$1"
failed=0
# expect "WORDS..." "OFFERED": the completion of the last word.
expect() {
  read -r -a COMP_WORDS <<< "$1"
  [[ $1 == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quillo
  local got="${COMPREPLY[*]}"
  if [ "$got" != "$2" ]; then
    echo "FAIL '$1': offered '$got', not '$2'"
    failed=1
  fi
}
expect "quillo p" "pack png"
expect "quillo pack --syn" "--syntax"
expect "quillo pack --syntax z" "z80asm"
expect "quillo pack --syntax " "gnu asm80 sjasmplus spasm pasmo z80asm c"
expect "quillo bin --from p" "packed png"
expect "quillo show --n" "--numbers"
expect "quillo bin --s" ""
expect "quillo pack --i" "--invert --index"
expect "quillo show --t" "--threshold"
expect "quillo bin --threshold " ""
[ $failed = 0 ] && echo "ok   quillo's completion"
exit $failed
