#!/usr/bin/env bash
# The README's first command needs no package that only the tests need:
# what `.ci/install-packages tools` installs pulls in none of the others
# (apt-get's own resolution, as from an empty system), and the README names
# each of them. The tools configure and build without looking for
# GoogleTest or Google Benchmark, with no test or benchmark built beside
# them, and the sample tiles go through the tools: the first command, run
# as the README gives it in a copy of the tree, where it writes nothing but
# its build folder; the compressor's last screen, in an 80x25 terminal, is
# the one the README shows.
#   quick_start.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

mapfile -t tools < <(bash "$source_dir/.ci/install-packages" tools --list)
mapfile -t all < <(bash "$source_dir/.ci/install-packages" --list)
: > "$work/empty-status"
if apt-get install -s -o Dir::State::Status="$work/empty-status" "${tools[@]}" > "$work/closure" 2>&1; then
  installs=$(awk '/^Inst /{print $2}' "$work/closure")
  for p in "${all[@]}"; do
    if ! printf '%s\n' "${tools[@]}" | grep -x "$p" > /dev/null && grep -qx "$p" <<< "$installs"; then
      echo "FAIL the tools' packages pull in $p, which only the tests need"
      failed=1
    fi
  done
  echo "ok   the tools' packages come to $(wc -l <<< "$installs") from an empty system"
else
  echo "FAIL apt-get cannot resolve the tools' packages:"
  tail -5 "$work/closure"
  failed=1
fi

# The packages the README says the first command installs.
named=$(awk '/^The first command installs/ { f = 1 } f && /^$/ { exit } f { print }' "$source_dir/README.md" |
  tr '\n' ' ' | sed 's/.*what the tools need (\([^)]*\)).*/\1/' | grep -o '`[^`]*`' | tr -d '`' | sort | tr '\n' ' ')
if [ "$named" != "$(printf '%s\n' "${tools[@]}" | sort | tr '\n' ' ')" ]; then
  echo "FAIL the README names the packages $named; the first command installs ${tools[*]}"
  failed=1
fi

# The README's first command itself, as it stands, in a copy of the tree
# (its build folder is the copy's own), with Enter twice for compress.
first=$(awk '/^```sh$/{getline; print; exit}' "$source_dir/README.md")
case $first in
  "bash .ci/install-packages tools && "*) ;;
  *) echo "FAIL the README does not open with the tools' command: $first"; exit 1 ;;
esac
mkdir "$work/tree"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git --exclude=./.cache -cf - . | tar -C "$work/tree" -xf -
cd "$work/tree"
# Every path but the build folder's, with its size and time.
tree_state() { find . -mindepth 1 -path ./build -prune -o -printf '%p %s %T@\n' | sort; }
before=$(tree_state)
printf '\r\r' | bash -c "$first" > "$work/run.log" 2>&1 || { cat "$work/run.log"; exit 1; }
if [ "$(tree_state)" != "$before" ]; then
  echo "FAIL the first command wrote into the tree, not only into build/:"
  diff <(echo "$before") <(tree_state)
  failed=1
fi
# The tools, and syntax_list, which writes quillo's completion as it builds.
built=$(cd build && find . -type f -perm -u+x -not -path '*/CMakeFiles/*' | sort | tr '\n' ' ')
if [ "$built" != "./compressor/compress ./converter/TALVEN ./decoder/decompress ./quillo/quillo ./quillo/syntax_list " ]; then
  echo "FAIL the tools' build made: $built"
  failed=1
fi
# Configured without the tests, the build never looks for their libraries.
if grep -E '^(GTest|benchmark)_DIR:' build/CMakeCache.txt; then
  echo "FAIL the tools' build looked for a test library"
  failed=1
fi
grep -q '^;compressed with Quillo Compress' build/tiles.packed.z80 || { echo "FAIL no packed tiles"; failed=1; }

# The compressor's part of the command again, at a terminal of 80x25 (tmux,
# on a server of its own), with Enter pressed once each question is shown.
compress=$(sed 's/ && /\n/g' <<< "$first" | grep '/compressor/compress ')
wait_for() {
  for _ in $(seq 200); do
    tmux -L "$server" capture-pane -p -t quick | grep -qF "$1" && return 0
    sleep 0.1
  done
  return 1
}
if command -v tmux > /dev/null; then
  server=quillo-quick-start-$$
  tmux -L "$server" new-session -d -s quick -x 80 -y 25 -c "$work/tree" "$compress; touch '$work/done'; sleep 60"
  wait_for 'Input File' && tmux -L "$server" send-keys -t quick Enter
  wait_for 'Output File' && tmux -L "$server" send-keys -t quick Enter
  for _ in $(seq 200); do [ -e "$work/done" ] && break; sleep 0.1; done
  # The screen without the blank lines above and below it.
  tmux -L "$server" capture-pane -p -t quick | sed '/./,$!d' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' > "$work/screen"
  tmux -L "$server" kill-server
  awk '/^The compressor.s screen at the end of that run/ { f = 1; next }
       f && /^```$/ { if (in_block) exit; in_block = 1; next }
       in_block { print }' "$source_dir/README.md" > "$work/readme-screen"
  if ! diff "$work/readme-screen" "$work/screen"; then
    echo "FAIL the README shows another compressor screen than the run (above: < README, > run)"
    failed=1
  fi
elif [ -n "${CI:-}" ]; then
  echo "FAIL tmux is not installed (bash .ci/install-packages)"
  failed=1
fi
exit $failed
