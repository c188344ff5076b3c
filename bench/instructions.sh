#!/usr/bin/env bash
# The tools' work counted in instructions (callgrind), which stays the same
# for the same binary and input whatever else the machine does: a change
# that makes a tool slower shows here even on a busy machine.
#   bench/instructions.sh [BUILD [BEFORE]]   BUILD: default build
# With BEFORE (an older build folder, with the same tools at the same
# places), both are counted on the same inputs, side by side, and their
# outputs must be the same bytes. Each run is on one processor (taskset),
# so that the tools take the one-thread paths every time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
before=${2:+$(realpath "$2")}
command -v valgrind > /dev/null || { echo "instructions.sh: valgrind is missing (Debian package valgrind)" >&2; exit 1; }
cpu=${QUILLO_CPU:-1}

data=$(mktemp -d "${TMPDIR:-/tmp}/quillo-instructions.XXXXXX")
trap 'rm -rf "$data"' EXIT

# The inputs: 2 MiB of binary tiles, its tile source (262,144 tiles), that
# packed, and packed in pasmo's and C's syntax (their data lines are read one
# by one).
"$build/bench/make_input" binary $((2 << 20)) 3 > "$data/tiles.bin"
(cd "$data" && "$build/converter/TALVEN" tiles.bin tiles.z80 && printf '\r\r' |
  "$build/compressor/compress" tiles.z80 packed.z80 > /dev/null &&
  "$build/quillo/quillo" pack -q --syntax pasmo tiles.bin -o pasmo.asm &&
  "$build/quillo/quillo" pack -q --syntax c tiles.bin -o c.h)

# The instructions one run takes; its outputs land in $data/$2.
count() {
  local tree=$1 out=$2 log
  shift 2
  mkdir -p "$data/$out"
  log=$(mktemp)
  (cd "$data/$out" && printf '\r\r' | taskset -c "$cpu" valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$tree/$@" > /dev/null 2> "$log")
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log"
  rm -f "$log"
}

runs=(
  "TALVEN, 2 MiB binary|converter/TALVEN ../tiles.bin out.z80"
  "compress, its tile source|compressor/compress ../tiles.z80 out.z80"
  "decompress, the packed source|decoder/decompress ../packed.z80 out.z80"
  "quillo pack, the tile source|quillo/quillo pack -q ../tiles.z80 -o out.z80"
  "quillo source, the packed source|quillo/quillo source -q ../packed.z80 -o out.z80"
  "quillo bin, the packed source|quillo/quillo bin -q ../packed.z80 -o out.bin"
  "quillo bin, packed for pasmo|quillo/quillo bin -q ../pasmo.asm -o out.bin"
  "quillo bin, packed for C|quillo/quillo bin -q ../c.h -o out.bin"
)
printf '%-34s %14s %14s\n' run after before
for run in "${runs[@]}"; do
  name=${run%%|*}
  read -r -a command <<< "${run#*|}"
  after=$(count "$build" after "${command[@]}")
  was=
  if [ -n "$before" ]; then
    was=$(count "$before" before "${command[@]}")
    for file in "$data"/after/*; do
      cmp -s "$file" "$data/before/${file##*/}" || { echo "instructions.sh: $name: the outputs differ" >&2; exit 1; }
    done
  fi
  printf '%-34s %14s %14s\n' "$name" "$after" "$was"
  rm -rf "$data/after" "$data/before"
done
