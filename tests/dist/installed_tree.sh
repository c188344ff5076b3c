#!/usr/bin/env bash
# An installed tree (a prefix, an unpacked .deb or .tar.gz) holds the tools
# under their installed names, their compressed man pages, the examples and
# the Z80 routine, and the tools in it work: the sample tiles go through
# quillo-talven, quillo-compress (keys piped) and quillo-decompress and come
# back. Each tool's --help names the command and the man page installed.
# The binaries are stripped.
# The example builds from a copy and writes nothing into the installed tree.
#   installed_tree.sh PREFIX SOURCE_DIR
set -euo pipefail
prefix=$1
source_dir=$2
data=$prefix/share/quillo-tiles
# The tool's own name (its --version) and the name it is installed as.
declare -A installed=([compress]=quillo-compress [TALVEN]=quillo-talven [decompress]=quillo-decompress [quillo]=quillo)
expected=(share/quillo-tiles/examples/tiles.bin share/quillo-tiles/examples/sprites.z80
  share/doc/quillo-tiles/copyright share/doc/quillo-tiles/changelog.gz share/doc/quillo-tiles/docs/tools.md
  share/bash-completion/completions/quillo)
for tool in "${!installed[@]}"; do
  expected+=("bin/${installed[$tool]}" "share/man/man1/${installed[$tool]}.1.gz")
done
for routine in "$source_dir"/decoder/z80/*.asm "$source_dir"/decoder/z80/*_c.s \
  "$source_dir"/decoder/z80/quillo_tiles.h "$source_dir"/decoder/z80/sdas_form.py; do
  [ -e "$routine" ] && expected+=("share/quillo-tiles/$(basename "$routine")")
done
# The C header, and the SDCC library where SDCC built it.
expected+=(include/quillo_tiles.h)
if command -v sdar > /dev/null; then expected+=(lib/quillo_tiles.lib); fi
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || { echo "FAIL $prefix: no $f"; exit 1; }
done
# The binaries stripped (cmake --install --strip, and CPack's packages):
# no symbol table and no debugging information.
for tool in "${!installed[@]}"; do
  # (The sections read whole first: grep -q leaves at its first match, and
  # the pipe that fails with it would hide the very case looked for.)
  if grep -qE '\.(symtab|debug_[a-z]+)' <<< "$(readelf -S "$prefix/bin/${installed[$tool]}")"; then
    echo "FAIL $prefix: bin/${installed[$tool]} is not stripped"
    exit 1
  fi
done
# No command by a short name that another package may have.
for tool in "${!installed[@]}"; do
  [ "$tool" = "${installed[$tool]}" ] || [ ! -e "$prefix/bin/$tool" ] ||
    { echo "FAIL $prefix: bin/$tool installed"; exit 1; }
done

for tool in "${!installed[@]}"; do
  name=${installed[$tool]}
  "$prefix/bin/$name" --version | grep -q "^$tool (Quillo tile tools) " || { echo "FAIL $name --version"; exit 1; }
  help=$("$prefix/bin/$name" --help)
  [[ $help == "Usage: $name "* ]] || { echo "FAIL $name --help: $help"; exit 1; }
  grep -q "^Manual: man $name " <<< "$help" || { echo "FAIL $name --help names another man page"; exit 1; }
  # man finds the page where it was put, and the page is about this command.
  page=$(MANPATH=$prefix/share/man man -w "$name") || { echo "FAIL man does not find $name"; exit 1; }
  [ "$page" = "$prefix/share/man/man1/$name.1.gz" ] || { echo "FAIL man $name gives $page"; exit 1; }
  # (grep without -q reads to the end, so that no writer before it is cut off.)
  MANWIDTH=80 man -l "$page" 2> /dev/null | grep -A1 '^NAME' | grep "^ *$name - " > /dev/null ||
    { echo "FAIL the page $page does not name $name"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$prefix/bin/quillo-talven" "$data/examples/tiles.bin" tiles.z80
printf '\r\r' | "$prefix/bin/quillo-compress" tiles.z80 packed.z80 > transcript.txt
"$prefix/bin/quillo-decompress" packed.z80 back.z80
grep -q 'tiles,' packed.z80 || { echo "FAIL compress wrote no statistics"; exit 1; }
"$prefix/bin/quillo" pack -q tiles.z80 -o quillo.z80
cmp packed.z80 quillo.z80 || { echo "FAIL the installed quillo packs otherwise than compress"; exit 1; }
# Both tile sources have two header lines of their own, then the same tiles.
cmp <(tail -n +3 tiles.z80) <(tail -n +3 back.z80) || { echo "FAIL the tiles did not come back"; exit 1; }
[ "$(grep -c '^; Tile' back.z80)" -gt 0 ] || { echo "FAIL no tiles"; exit 1; }

# The installed example, built from a copy with the installed tools on the
# PATH, as a user builds it; the installed folder is left as it was, and a
# build in place is refused before anything is made.
if command -v z80-unknown-coff-as > /dev/null; then
  state() { (cd "$data" && find . -printf '%p %s %T@\n' | sort); }
  before=$(state)
  cp -r "$data/examples/unpack-tiles" "$work/example"
  PATH=$prefix/bin:$PATH make -C "$work/example" ROOT="$data" > "$work/example.log" 2>&1 ||
    { cat "$work/example.log"; echo "FAIL the installed example does not build from a copy"; exit 1; }
  [ -s "$work/example/out/unpack.bin" ] || { echo "FAIL the example's copy made no out/unpack.bin"; exit 1; }
  cp -r "$data/examples/font-text" "$work/font-text"
  PATH=$prefix/bin:$PATH make -C "$work/font-text" ROOT="$data" > "$work/font-text.log" 2>&1 ||
    { cat "$work/font-text.log"; echo "FAIL the installed font example does not build from a copy"; exit 1; }
  [ -s "$work/font-text/out/text.bin" ] || { echo "FAIL the font example's copy made no out/text.bin"; exit 1; }
  # The machines' examples, which need no more than the tools set either.
  for made in zx-spectrum/out/show.tap ti83plus/out/TILES.8xp xor-sprite/out/sprite.bin msx/out/screen.rom; do
    example=${made%%/*}
    cp -r "$data/examples/$example" "$work/$example"
    PATH=$prefix/bin:$PATH make -C "$work/$example" ROOT="$data" > "$work/$example.log" 2>&1 ||
      { cat "$work/$example.log"; echo "FAIL the installed $example does not build from a copy"; exit 1; }
    [ -s "$work/$made" ] || { echo "FAIL the copy of $example made no $made"; exit 1; }
  done
  # The Spectrum example's second program, the screen drawn by its map.
  [ -s "$work/zx-spectrum/out/show_map.tap" ] || { echo "FAIL the copy of zx-spectrum made no out/show_map.tap"; exit 1; }
  if PATH=$prefix/bin:$PATH make -C "$data/examples/unpack-tiles" > "$work/in-place.log" 2>&1; then
    echo "FAIL make in the installed example's folder ran"
    exit 1
  fi
  grep -q 'copy it' "$work/in-place.log" || { cat "$work/in-place.log"; echo "FAIL no advice to copy"; exit 1; }
  [ "$(state)" = "$before" ] || { echo "FAIL building the example wrote into $data"; exit 1; }
elif [ -n "${CI:-}" ]; then
  echo "FAIL binutils-z80 is not installed (bash .ci/install-packages tools)"
  exit 1
else
  echo "note binutils-z80 is not installed: the installed example was not built"
fi
echo "ok   $prefix"
