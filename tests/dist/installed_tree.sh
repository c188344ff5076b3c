#!/usr/bin/env bash
# An installed tree (a prefix, an unpacked .deb or .tar.gz) holds the tools,
# the man pages, the examples and the Z80 routine, and the tools in it work:
# the sample tiles go through TALVEN, compress (keys piped) and decompress
# and come back.
#   installed_tree.sh PREFIX SOURCE_DIR
set -euo pipefail
prefix=$1
source_dir=$2
data=$prefix/share/quillo-tiles
expected=(bin/compress bin/TALVEN bin/decompress
  share/man/man1/compress.1 share/man/man1/TALVEN.1 share/man/man1/decompress.1
  share/quillo-tiles/examples/tiles.bin share/quillo-tiles/examples/sprites.z80)
for routine in "$source_dir"/decoder/z80/*.asm; do
  [ -e "$routine" ] && expected+=("share/quillo-tiles/$(basename "$routine")")
done
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || { echo "FAIL $prefix: no $f"; exit 1; }
done

for tool in compress TALVEN decompress; do
  "$prefix/bin/$tool" --version | grep -q "^$tool (Quillo tile tools) " || { echo "FAIL $tool --version"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$prefix/bin/TALVEN" "$data/examples/tiles.bin" tiles.z80
printf '\r\r' | "$prefix/bin/compress" tiles.z80 packed.z80 > transcript.txt
"$prefix/bin/decompress" packed.z80 back.z80
grep -q 'tiles,' packed.z80 || { echo "FAIL compress wrote no statistics"; exit 1; }
# Both tile sources have two header lines of their own, then the same tiles.
cmp <(tail -n +3 tiles.z80) <(tail -n +3 back.z80) || { echo "FAIL the tiles did not come back"; exit 1; }
[ "$(grep -c '^; Tile' back.z80)" -gt 0 ] || { echo "FAIL no tiles"; exit 1; }
# man finds the pages where they were put.
for page in compress TALVEN decompress; do
  MANPATH=$prefix/share/man man -w "$page" > /dev/null || { echo "FAIL man does not find $page"; exit 1; }
done
echo "ok   $prefix"
