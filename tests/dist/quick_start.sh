#!/usr/bin/env bash
# The README's first command needs no package that only the tests need:
# what `.ci/install-packages tools` installs pulls in none of the others
# (apt-get's own resolution, as from an empty system), and the tools
# configure and build with neither GoogleTest nor Google Benchmark to be
# found, with no test or benchmark built beside them. The sample tiles then
# go through the tools as the first command takes them.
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

build=$work/build
cmake -S "$source_dir" -B "$build" -G Ninja -DQUILLO_TESTS=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON > "$work/build.log" 2>&1 &&
  cmake --build "$build" -j 4 >> "$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
built=$(cd "$build" && find . -type f -perm -u+x -not -path '*/CMakeFiles/*' | sort | tr '\n' ' ')
if [ "$built" != "./compressor/compress ./converter/TALVEN ./decoder/decompress " ]; then
  echo "FAIL the tools' build made: $built"
  failed=1
fi
# The tools end a name at its first space, as the README's relative names
# never do; the sample is taken from beside them, wherever the clone lives.
cp "$source_dir/examples/tiles.bin" "$work/"
cd "$work"
"$build/converter/TALVEN" tiles.bin tiles.z80
printf '\r\r' | "$build/compressor/compress" tiles.z80 tiles.packed.z80 > transcript.txt
grep -q '^;compressed with Quillo Compress' tiles.packed.z80 || { echo "FAIL no packed tiles"; failed=1; }
exit $failed
