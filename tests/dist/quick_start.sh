#!/usr/bin/env bash
# The README's first command needs no package that only the tests need:
# what `.ci/install-packages tools` installs pulls in none of the others
# (apt-get's own resolution, as from an empty system), and the tools
# configure and build without looking for GoogleTest or Google Benchmark,
# with no test or benchmark built beside them, and the sample tiles go
# through the tools: the first command, run as the README gives it.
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
    if ! printf '%s\n' "${tools[@]}" | grep -qx "$p" && grep -qx "$p" <<< "$installs"; then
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
printf '\r\r' | bash -c "$first" > "$work/run.log" 2>&1 || { cat "$work/run.log"; exit 1; }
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
exit $failed
