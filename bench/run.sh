#!/usr/bin/env bash
# Times compress, TALVEN and decompress against wc -l, a plain dd write of
# as many bytes and xxd -b on generated inputs, quillo source and quillo bin
# of a packed file against decompress of the same file, each tool on two
# processors against one, and measures their peak memory.
#
#   bench/run.sh [--big] [DATA_FOLDER]
#
# DATA_FOLDER takes the generated inputs (about 1.3 GB; 9 GB more with
# --big), in a fresh folder under it that is removed at the end; default
# $TMPDIR or /tmp. The tools come from $QUILLO_BUILD (default: build).
# RUNS sets the runs per command (default 7); QUILLO_CORPUS a folder of real
# assembler sources for the sparse input (default: tests/corpus, else
# generated text). --big adds a 4 GiB compress run that checks its figures,
# decompress on its output and a 4 GiB TALVEN run to /dev/null, for memory
# at that size.
#
# Every ratio is measured side by side in one run: each round runs every
# command once, in turn, so that a busy machine slows them alike, and each
# round starts once what the one before wrote is on the disk. Files are in
# the page cache (each is read once before timing). Each output has a name
# of its own and is removed right before its run, so that no run pays for
# freeing an older file and each takes again the memory its last run freed
# (memory freed a while ago may have gone back to a virtual machine's host,
# and taking it back is slow); except one: TALVEN replacing its own earlier
# output, which shows what replacing a file costs (the new data flushed to
# the disk before the move, the folder after it, and the old file freed).
# With taskset, each tool also runs on processors 0 and 1 against processor
# 0 alone: two processors must be no slower than one.
set -euo pipefail
cd "$(dirname "$0")/.."

big=0
if [ "${1:-}" = "--big" ]; then
  big=1
  shift
fi
build=${QUILLO_BUILD:-build}
runs=${RUNS:-7}
corpus=$(realpath -m "${QUILLO_CORPUS:-tests/corpus}")
parent=${1:-${TMPDIR:-/tmp}}
for tool in compressor/compress converter/TALVEN bench/make_input decoder/decompress quillo/quillo; do
  [ -x "$build/$tool" ] || { echo "run.sh: $build/$tool is missing: build first (cmake --build $build)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "run.sh: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
command -v xxd >/dev/null || { echo "run.sh: xxd is missing (Debian package xxd)" >&2; exit 1; }
have_taskset=0
if command -v taskset >/dev/null && taskset -c 0,1 true 2>/dev/null; then have_taskset=1; fi
compress=$(realpath "$build/compressor/compress")
talven=$(realpath "$build/converter/TALVEN")
make_input=$(realpath "$build/bench/make_input")
decompress=$(realpath "$build/decoder/decompress")
quillo=$(realpath "$build/quillo/quillo")

data=$(mktemp -d "$parent/quillo-bench.XXXXXX")
trap 'rm -rf "$data"' EXIT
cd "$data"
printf '\r\r' > keys

echo "Generating inputs in $data ..."
"$make_input" dense $((256 << 20)) 1 > dense.z80
sources=()
if [ -d "$corpus" ]; then
  for f in "$corpus"/*.asm "$corpus"/*.z80; do [ -f "$f" ] && sources+=("$f"); done
fi
if [ ${#sources[@]} -gt 0 ]; then
  "$make_input" repeat $((256 << 20)) "${sources[@]}" > sparse.z80
  sparse_kind="the real corpus repeated"
else
  "$make_input" sparse $((256 << 20)) 2 > sparse.z80
  sparse_kind="generated assembler text"
fi
"$make_input" binary $((16 << 20)) 3 > tiles.bin
"$talven" tiles.bin tiles.z80
# dd's reference: as many bytes as TALVEN writes.
talven_bytes=$(stat -c %s tiles.z80)
rm tiles.z80
# decompress's input: the dense source's compressed form; dd's reference:
# as many bytes as decompress writes.
"$compress" dense.z80 dense.packed.z80 < keys > /dev/null
"$decompress" dense.packed.z80 back.z80
decompress_bytes=$(stat -c %s back.z80)
rm back.z80
cat dense.z80 sparse.z80 tiles.bin dense.packed.z80 > /dev/null

# A command that fails is no figure: it is said at once, and the script
# ends with it once the command's $(...) is back (set -e does not reach into
# one; the exit of a $(...) ends only that).
failed() {
  echo "run.sh: '$*' failed" >&2
  : > "$data/failed"
}
check() { [ ! -e "$data/failed" ] || exit 1; }
# Milliseconds of one run of "$@" (stdin from the keys, stdout discarded).
ms() { ms_to /dev/null "$@"; }
# The same with stdout into the file $1.
ms_to() {
  local out=$1
  shift
  local start=$EPOCHREALTIME
  "$@" < keys > "$out" || failed "$@"
  local end=$EPOCHREALTIME
  echo $(((${end/./} - ${start/./}) / 1000))
}
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
# Peak resident memory of one run, in KiB.
peak() {
  local report
  report=$(/usr/bin/time -f %M "$@" < keys 2>&1 > /dev/null) || failed "$@"
  echo "${report##*$'\n'}"
}

declare -A t
names=(wc_dense compress_dense wc_sparse compress_sparse dd talven xxd dd_decompress decompress
  decompress_beside quillo_source quillo_bin talven_new
  talven_replace one_dense two_dense one_sparse two_sparse one_talven two_talven one_decompress
  two_decompress)
for n in "${names[@]}"; do t[$n]=""; done
echo "Timing, $runs rounds ..."
for ((i = 0; i < runs; i++)); do
  # The outputs of the round before go to the disk first: writing them out
  # meanwhile would slow whatever runs then, by turns.
  sync
  t[wc_dense]+=" $(ms wc -l dense.z80)"
  rm -f dense-out.z80
  t[compress_dense]+=" $(ms "$compress" dense.z80 dense-out.z80)"
  t[wc_sparse]+=" $(ms wc -l sparse.z80)"
  rm -f sparse-out.z80
  t[compress_sparse]+=" $(ms "$compress" sparse.z80 sparse-out.z80)"
  rm -f dd.out
  t[dd]+=" $(ms dd if=/dev/zero of=dd.out bs=1M count="$talven_bytes" iflag=count_bytes status=none)"
  rm -f tiles.z80
  t[talven]+=" $(ms "$talven" tiles.bin tiles.z80)"
  rm -f xxd.txt
  t[xxd]+=" $(ms_to xxd.txt xxd -b tiles.bin)"
  rm -f dd-decompress.out
  t[dd_decompress]+=" $(ms dd if=/dev/zero of=dd-decompress.out bs=1M count="$decompress_bytes" \
    iflag=count_bytes status=none)"
  rm -f back.z80
  t[decompress]+=" $(ms "$decompress" dense.packed.z80 back.z80)"
done
# quillo's readers of the packed file against decompress of it, apart from
# the rest and each run once what the one before wrote is on the disk:
# the last of several large writers in a row would pay for the others'.
for ((i = 0; i < runs; i++)); do
  rm -f back.z80
  sync
  t[decompress_beside]+=" $(ms "$decompress" dense.packed.z80 back.z80)"
  rm -f quillo-back.z80
  sync
  t[quillo_source]+=" $(ms "$quillo" source -q dense.packed.z80 -o quillo-back.z80)"
  rm -f quillo-back.bin
  sync
  t[quillo_bin]+=" $(ms "$quillo" bin -q dense.packed.z80 -o quillo-back.bin)"
done
# One processor against two, apart from the rest (the others would share
# the two processors): each round runs both on each input.
if [ "$have_taskset" = 1 ]; then
  for ((i = 0; i < runs; i++)); do
    sync
    rm -f dense-out.z80
    t[one_dense]+=" $(ms taskset -c 0 "$compress" dense.z80 dense-out.z80)"
    rm -f dense-out.z80
    t[two_dense]+=" $(ms taskset -c 0,1 "$compress" dense.z80 dense-out.z80)"
    rm -f sparse-out.z80
    t[one_sparse]+=" $(ms taskset -c 0 "$compress" sparse.z80 sparse-out.z80)"
    rm -f sparse-out.z80
    t[two_sparse]+=" $(ms taskset -c 0,1 "$compress" sparse.z80 sparse-out.z80)"
    rm -f tiles.z80
    t[one_talven]+=" $(ms taskset -c 0 "$talven" tiles.bin tiles.z80)"
    rm -f tiles.z80
    t[two_talven]+=" $(ms taskset -c 0,1 "$talven" tiles.bin tiles.z80)"
    rm -f back.z80
    t[one_decompress]+=" $(ms taskset -c 0 "$decompress" dense.packed.z80 back.z80)"
    rm -f back.z80
    t[two_decompress]+=" $(ms taskset -c 0,1 "$decompress" dense.packed.z80 back.z80)"
  done
fi
# Replacing apart from the rest: its flush to the disk would slow the
# writers that run beside it. The output is written anew, then over itself.
sync
for ((i = 0; i < runs; i++)); do
  rm -f tiles.z80
  t[talven_new]+=" $(ms "$talven" tiles.bin tiles.z80)"
  t[talven_replace]+=" $(ms "$talven" tiles.bin tiles.z80)"
done
check
declare -A m
for n in "${names[@]}"; do
  # shellcheck disable=SC2086
  [ -n "${t[$n]}" ] && m[$n]=$(median ${t[$n]})
done
rm -f dense-out.z80 sparse-out.z80 dd.out tiles.z80 xxd.txt dd-decompress.out back.z80 quillo-back.z80 \
  quillo-back.bin

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo
echo "Machine: $(nproc) CPUs, $cpu; medians of $runs runs, milliseconds"
printf '%-44s %8s %8s %8s %s\n' "input" "tool" "ref" "ratio" "target"
printf '%-44s %8s %8s %8s %s\n' "compress, 256 MiB dense tile source" "${m[compress_dense]}" "${m[wc_dense]}" \
  "$(ratio "${m[compress_dense]}" "${m[wc_dense]}")" "<= 2 x wc -l"
printf '%-44s %8s %8s %8s %s\n' "compress, 256 MiB of $sparse_kind" "${m[compress_sparse]}" "${m[wc_sparse]}" \
  "$(ratio "${m[compress_sparse]}" "${m[wc_sparse]}")" "<= 2 x wc -l"
if [ "$have_taskset" = 1 ]; then
  printf '%-44s %8s %8s %8s %s\n' "compress, dense, processors 0,1 against 0" "${m[two_dense]}" "${m[one_dense]}" \
    "$(ratio "${m[two_dense]}" "${m[one_dense]}")" "<= 1 (taskset -c 0,1 / -c 0)"
  printf '%-44s %8s %8s %8s %s\n' "compress, $sparse_kind, 0,1 against 0" "${m[two_sparse]}" \
    "${m[one_sparse]}" "$(ratio "${m[two_sparse]}" "${m[one_sparse]}")" "<= 1 (taskset -c 0,1 / -c 0)"
fi
printf '%-44s %8s %8s %8s %s\n' "TALVEN, 16 MiB binary ($((talven_bytes / 1000000)) MB out)" \
  "${m[talven]}" "${m[dd]}" "$(ratio "${m[talven]}" "${m[dd]}")" "<= 1.15 x dd writing as many bytes"
printf '%-44s %8s %8s %8s %s\n' "xxd -b on the same binary" "${m[xxd]}" "${m[talven]}" \
  "$(ratio "${m[xxd]}" "${m[talven]}")" ">= 2 (xxd -b / TALVEN)"
printf '%-44s %8s %8s %8s %s\n' "decompress, dense compressed ($((decompress_bytes / 1000000)) MB out)" \
  "${m[decompress]}" "${m[dd_decompress]}" "$(ratio "${m[decompress]}" "${m[dd_decompress]}")" \
  "<= 1.5 x dd writing as many bytes"
printf '%-44s %8s %8s %8s %s\n' "quillo source, the same compressed source" "${m[quillo_source]}" \
  "${m[decompress_beside]}" "$(ratio "${m[quillo_source]}" "${m[decompress_beside]}")" "<= 1.25 x decompress"
printf '%-44s %8s %8s %8s %s\n' "quillo bin, the same compressed source" "${m[quillo_bin]}" \
  "${m[decompress_beside]}" "$(ratio "${m[quillo_bin]}" "${m[decompress_beside]}")" "<= 1 x decompress"
if [ "$have_taskset" = 1 ]; then
  printf '%-44s %8s %8s %8s %s\n' "TALVEN, processors 0,1 against 0" "${m[two_talven]}" "${m[one_talven]}" \
    "$(ratio "${m[two_talven]}" "${m[one_talven]}")" "<= 1 (taskset -c 0,1 / -c 0)"
  printf '%-44s %8s %8s %8s %s\n' "decompress, processors 0,1 against 0" "${m[two_decompress]}" \
    "${m[one_decompress]}" "$(ratio "${m[two_decompress]}" "${m[one_decompress]}")" \
    "<= 1 (taskset -c 0,1 / -c 0)"
fi
printf '%-44s %8s %8s %8s %s\n' "TALVEN, replacing its $((talven_bytes / 1000000)) MB output" "${m[talven_replace]}" "${m[talven_new]}" \
  "$(ratio "${m[talven_replace]}" "${m[talven_new]}")" "(ref: TALVEN to a new file; no target)"

echo
base=$(peak true)
echo "Peak memory (KiB; a trivial process, true, takes $base; target: at most 16384 above it):"
printf '%-44s %10s %10s\n' "run" "peak" "above"
report_peak() {
  check
  printf '%-44s %10s %10s\n' "$1" "$2" "$(($2 - base))"
}
rm -f out.z80
report_peak "compress, 256 MiB dense" "$(peak "$compress" dense.z80 out.z80)"
rm -f out.z80
report_peak "TALVEN, 16 MiB binary" "$(peak "$talven" tiles.bin tiles.z80)"
rm -f tiles.z80
report_peak "decompress, 256 MiB dense compressed" "$(peak "$decompress" dense.packed.z80 back.z80)"
rm -f back.z80
report_peak "quillo source, the same" "$(peak "$quillo" source -q dense.packed.z80 -o quillo-back.z80)"
rm -f quillo-back.z80
truncate -s $((256 << 20)) zeros.bin
report_peak "TALVEN, 256 MiB binary to /dev/null" "$(peak "$talven" zeros.bin /dev/null)"

if [ "$big" = 1 ]; then
  # 16 copies of the dense source: the counts must be 16 times one copy's,
  # and every row must come back through decompress.
  for _ in $(seq 16); do cat dense.z80; done > big.z80
  rm -f one.z80 big-out.z80
  "$compress" dense.z80 one.z80 < keys > /dev/null
  report_peak "compress, 4 GiB dense" "$(peak "$compress" big.z80 big-out.z80)"
  rm -f big-out.z80
  "$compress" big.z80 big-out.z80 < keys > big-report.txt
  tiles_of() { sed -n 2p "$1" | awk '{print $2}'; }
  one=$(tiles_of one.z80)
  all=$(tiles_of big-out.z80)
  echo "4 GiB dense: $(sed -n 2p big-out.z80 | tr -d '\r')"
  [ "$all" -eq $((16 * one)) ] || { echo "FAIL: $all tiles, expected $((16 * one))" >&2; exit 1; }
  rm -f one.z80
  "$compress" dense.z80 one.z80 < keys > one-report.txt
  classes() { tr -d '\r' < "$1" | grep -E 'uncompressable|sim tiles' | awk '{print $1}'; }
  paste <(classes one-report.txt) <(classes big-report.txt) | while read -r a b; do
    [ "$b" -eq $((16 * a)) ] || { echo "FAIL: class count $b, expected $((16 * a))" >&2; exit 1; }
  done
  report_peak "decompress, 4 GiB dense compressed" "$(peak "$decompress" big-out.z80 back.z80)"
  if cmp -s <(grep -v '^;' big.z80) <(grep -v '^;' back.z80); then
    echo "4 GiB dense: class counts 16 x one copy's, every row back through decompress"
  else
    echo "FAIL: the rows decompressed differ from the input's" >&2
    exit 1
  fi
  rm -f big.z80 big-out.z80 back.z80 one.z80
  truncate -s $((4 << 30)) zeros4.bin
  report_peak "TALVEN, 4 GiB binary to /dev/null" "$(peak "$talven" zeros4.bin /dev/null)"
fi
