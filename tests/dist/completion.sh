#!/usr/bin/env bash
# quillo's bash completion, in an interactive bash at a terminal, as a user
# meets it: each line is typed and Tab pressed once, and what the completion
# offered and the line it left are compared with the table below. Values
# follow their option after a space or an '=' (which bash splits words at);
# the table runs a second time with '=' taken out of COMP_WORDBREAKS, where
# the word holds both, and a third time with the completion loaded by the
# bash-completion package from where `cmake --install --prefix ~/.local`
# puts it. The files offered are those of a scratch folder.
#   completion.sh COMPLETION   (quillo-completion.bash as the build made it)
set -uo pipefail
completion=$1
work=$(mktemp -d)
shell=
cleanup() {
  [ -n "$shell" ] && kill "$shell" 2> /dev/null
  exec 3>&-
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/files/c"
touch "$work/files/sheet.png" "$work/files/sprites.z80"
failed=0

# TYPED | LINE after one Tab | OFFERED (in any order).
cases=(
  'quillo p|quillo p|pack png'
  'quillo pack --syn|quillo pack --syntax |--syntax'
  'quillo pack --i|quillo pack --in|--invert --index --index-out'
  'quillo show --n|quillo show --numbers |--numbers'
  'quillo bin --s|quillo bin --spacing |--spacing'
  'quillo bin --ma|quillo bin --margin |--margin'
  'quillo pack --ma|quillo pack --ma|--margin --map-out'
  'quillo pack --syntax |quillo pack --syntax |gnu asm80 sjasmplus spasm pasmo z80asm c bin'
  'quillo pack --syntax=|quillo pack --syntax=|gnu asm80 sjasmplus spasm pasmo z80asm c bin'
  'quillo source --syntax=|quillo source --syntax=|gnu asm80 sjasmplus spasm pasmo z80asm c'
  'quillo pack --syntax=b|quillo pack --syntax=bin |bin'
  'quillo pack --syntax p|quillo pack --syntax pasmo |pasmo'
  'quillo pack --syntax=p|quillo pack --syntax=pasmo |pasmo'
  'quillo source --syn=z|quillo source --syn=z80asm |z80asm'
  'quillo pack --syntax=c|quillo pack --syntax=c |c'
  'quillo bin --from p|quillo bin --from p|packed png packed-bin'
  'quillo pack --colour |quillo pack --colour |zx msx'
  'quillo png --colour=m|quillo png --colour=msx |msx'
  'quillo show --u|quillo show --unique |--unique'
  'quillo bin --u|quillo bin --u|'
  'quillo pack --co|quillo pack --colour|--colour --colours-out'
  'quillo source --co|quillo source --colour |--colour'
  'quillo png --co|quillo png --col|--colour --columns'
  'quillo bin --from=p|quillo bin --from=p|packed png packed-bin'
  'quillo bin --fr=s|quillo bin --fr=source |source'
  'quillo pack -o sp|quillo pack -o sprites.z80 |sprites.z80'
  'quillo pack -qo sp|quillo pack -qo sprites.z80 |sprites.z80'
  'quillo pack --output=sp|quillo pack --output=sprites.z80 |sprites.z80'
  'quillo pack --index-out sp|quillo pack --index-out sprites.z80 |sprites.z80'
  'quillo pack --colours-out=sp|quillo pack --colours-out=sprites.z80 |sprites.z80'
  'quillo pack --map-out sh|quillo pack --map-out sheet.png |sheet.png'
  'quillo pack --he|quillo pack --he|--help --header'
  'quillo pack --header=sp|quillo pack --header=sprites.z80 |sprites.z80'
  'quillo pack --output=|quillo pack --output=|c sheet.png sprites.z80'
  'quillo pack --out=sh|quillo pack --out=sheet.png |sheet.png'
  'quillo pack --index=1|quillo pack --index=1|1 16 128'
  'quillo pack --index 6|quillo pack --index 64 |64'
  'quillo pack --index s|quillo pack --index s|sheet.png sprites.z80'
  'quillo pack --label |quillo pack --label |'
  'quillo pack --label=|quillo pack --label=|'
  'quillo png --scale=|quillo png --scale=|'
  'quillo bin --threshold |quillo bin --threshold |'
  'quillo bin --spacing=|quillo bin --spacing=|'
  'quillo bin --margin |quillo bin --margin |'
  'quillo pack --force=|quillo pack --force=|'
  'quillo pack --syntax=pasmo sh|quillo pack --syntax=pasmo sheet.png |sheet.png'
  'quillo --from png p|quillo --from png p|pack png'
  'quillo --from=png pack sp|quillo --from=png pack sprites.z80 |sprites.z80'
)

# The words of a record, sorted, and with the OPTION= that a reply holds
# where '=' breaks no word taken off.
words() {
  local w
  for w in $1; do echo "${w#--*=}"; done | sort | tr '\n' ' '
}

# run NAME SETUP [lines]: the table in an interactive bash that ran SETUP
# first, and sourced the completion itself and logged its replies unless
# told to compare the lines alone.
run() {
  local name=$1 setup=$2 log=$work/$1.log row typed line offered i failed_before=$failed
  local got_offered got_line
  : > "$log"
  {
    printf '%s\n' "PS1='\$ '" "$setup"
    [ "${3:-}" = lines ] || cat << EOF
source '$completion'
_quillo_logged() { _quillo "\$@"; printf 'offered %s\n' "\${COMPREPLY[*]}" >> '$log'; }
eval "\$(complete -p quillo | sed 's/ -F _quillo / -F _quillo_logged /')"
EOF
    cat << EOF
# Ctrl-T logs the line and clears it.
bind -x '"\C-t": printf "line %s\n" "\$READLINE_LINE" >> "$log"; READLINE_LINE=; READLINE_POINT=0'
echo ready >> '$log'
EOF
  } > "$work/$name.rc"
  rm -f "$work/keys"
  mkfifo "$work/keys"
  exec 3<> "$work/keys"
  (cd "$work/files" && exec env -i PATH="$PATH" HOME="$work" TERM=dumb INPUTRC=/dev/null \
    script -qfec "bash --noprofile --rcfile '$work/$name.rc' -i" /dev/null < "$work/keys" > "$work/$name.screen" 2>&1) &
  shell=$!
  # await N: until the log holds N lines (10 s at most).
  await() {
    for _ in $(seq 200); do
      [ "$(wc -l < "$log")" -ge "$1" ] && return 0
      sleep 0.05
    done
    return 1
  }
  await 1 || { echo "FAIL $name: no interactive bash"; cat "$work/$name.screen"; failed=1; return; }
  for row in "${cases[@]}"; do
    IFS='|' read -r typed line offered <<< "$row"
    i=$(wc -l < "$log")
    printf '%s\t\024' "$typed" >&3
    # The line comes last, after the reply when there is one.
    for _ in $(seq 200); do
      tail -n +$((i + 1)) "$log" | grep -q '^line' && break
      sleep 0.05
    done
    got_offered=$(tail -n +$((i + 1)) "$log" | grep '^offered' | cut -c9-)
    got_line=$(tail -n +$((i + 1)) "$log" | grep '^line' | cut -c6-)
    if [ "$got_line" != "$line" ]; then
      echo "FAIL $name '$typed': left '$got_line', not '$line'"
      failed=1
    elif [ "${3:-}" != lines ] && [ "$(words "$got_offered")" != "$(words "$offered")" ]; then
      echo "FAIL $name '$typed': offered '$got_offered', not '$offered'"
      failed=1
    fi
  done
  printf 'exit\n' >&3
  for _ in $(seq 200); do kill -0 "$shell" 2> /dev/null || break; sleep 0.05; done
  kill "$shell" 2> /dev/null && { echo "FAIL $name: bash did not exit"; failed=1; }
  wait "$shell"
  shell=
  exec 3>&-
  [ $failed = "$failed_before" ] && echo "ok   $name: ${#cases[@]} lines"
}

run with-equals-breaking ''
run with-equals-joined 'COMP_WORDBREAKS=${COMP_WORDBREAKS//=}'
# As installed with --prefix ~/.local, and loaded by the bash-completion
# package when quillo is first completed.
loader=/usr/share/bash-completion/bash_completion
if [ -f "$loader" ]; then
  mkdir -p "$work/.local/share/bash-completion/completions"
  cp "$completion" "$work/.local/share/bash-completion/completions/quillo"
  run loaded-by-bash-completion "source '$loader'" lines
elif [ -n "${CI:-}" ]; then
  echo "FAIL bash-completion is not installed (bash .ci/install-packages)"
  failed=1
else
  echo "note bash-completion is not installed: its loading of the completion was not tried"
fi
[ $failed = 0 ] && echo "ok   quillo's completion"
exit $failed
