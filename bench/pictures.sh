#!/usr/bin/env bash
# Times quillo's pictures beside the commands they stand beside:
#   quillo bin of 16 MPixel pictures (bench/make_pictures.py: 1-bit and
#     8-bit grey, 8-bit palette, 8- and 16-bit RGBA) against pngtopnm
#     (netpbm) of the same file, and against an earlier quillo where
#     QUILLO_BEFORE names one;
#   quillo show of 16 MiB of binary tiles against cat writing the same
#     bytes (the text show wrote) to a file;
#   quillo pack --colour of 16 MPixel colour pictures (zx.png, msx.png),
#     with and without --unique, against quillo pack of the same picture
#     in grey, with each run's peak memory (GNU time's maximum resident
#     size);
#   the page's core (QUILLO_WEB_BUILD, default build-web; under Node)
#     reading the 1-bit picture against the native quillo, both on one
#     processor (taskset -c 1).
#
#   bench/pictures.sh [DATA_FOLDER]
#
# RUNS sets the rounds (default 7). Each round runs every command once, in
# turn, so that a busy machine slows them alike; the medians are printed.
# The pictures are read once before timing, so that they are in the page
# cache. quillo comes from $QUILLO_BUILD (default build).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${QUILLO_BUILD:-build}
web_build=${QUILLO_WEB_BUILD:-build-web}
runs=${RUNS:-7}
parent=${1:-${TMPDIR:-/tmp}}
quillo=$(realpath "$build/quillo/quillo")
make_input=$(realpath "$build/bench/make_input")
before=${QUILLO_BEFORE:+$(realpath "$QUILLO_BEFORE")}
for tool in "$quillo" "$make_input"; do
  [ -x "$tool" ] || { echo "pictures.sh: $tool is missing: build first (cmake --build $build)" >&2; exit 1; }
done
command -v pngtopnm > /dev/null || { echo "pictures.sh: pngtopnm is missing (Debian package netpbm)" >&2; exit 1; }
page=""
if [ -f "$web_build/page/quillo.js" ] && command -v node > /dev/null && taskset -c 1 true 2> /dev/null; then
  page=$(realpath "$web_build/page")
fi
web_core=$(realpath bench/web_core.mjs)

data=$(mktemp -d "$parent/quillo-pictures.XXXXXX")
trap 'rm -rf "$data"' EXIT
echo "Generating inputs in $data ..."
python3 bench/make_pictures.py "$data"
cd "$data"
"$make_input" binary $((16 << 20)) 5 > tiles.bin
"$quillo" show --columns 16 tiles.bin > shown.txt
cat ./*.png tiles.bin shown.txt > /dev/null
pictures=(grey1 grey8 palette8 rgba8 rgba16)

failed() {
  echo "pictures.sh: '$*' failed" >&2
  : > "$data/failed"
}
check() { [ ! -e "$data/failed" ] || exit 1; }
# Milliseconds of one run of "$@", standard output into the file out.
ms() {
  rm -f out
  local start=$EPOCHREALTIME
  "$@" > out || failed "$@"
  local end=$EPOCHREALTIME
  echo $(((${end/./} - ${start/./}) / 1000))
}
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

declare -A t
echo "Timing, $runs rounds ..."
for ((i = 0; i < runs; i++)); do
  for p in "${pictures[@]}"; do
    t[pngtopnm_$p]+=" $(ms pngtopnm "$p.png")"
    t[quillo_$p]+=" $(ms "$quillo" bin "$p.png")"
    [ -n "$before" ] && t[before_$p]+=" $(ms "$before" bin "$p.png")"
  done
  for machine in zx msx; do
    t[grey_$machine]+=" $(ms "$quillo" pack -q "$machine.png")"
    t[colour_$machine]+=" $(ms "$quillo" pack -q --colour "$machine" "$machine.png")"
    t[unique_$machine]+=" $(ms "$quillo" pack -q --colour "$machine" --unique "$machine.png")"
  done
  t[show]+=" $(ms "$quillo" show --columns 16 tiles.bin)"
  t[cat]+=" $(ms cat shown.txt)"
  if [ -n "$page" ]; then
    t[native_one]+=" $(ms taskset -c 1 "$quillo" bin grey1.png)"
    t[core_one]+=" $(taskset -c 1 node --no-experimental-fetch "$web_core" "$page" 9 grey1.png bin)"
  fi
done
check
rm -f out
declare -A m
for n in "${!t[@]}"; do
  # shellcheck disable=SC2086
  m[$n]=$(median ${t[$n]})
done

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo
echo "Machine: $(nproc) CPUs, $cpu; medians of $runs rounds, milliseconds"
printf '%-40s %8s %8s %8s %s\n' "run" "quillo" "ref" "ratio" "target"
for p in "${pictures[@]}"; do
  target="(no target)"
  [ "$p" = grey1 ] && target="<= 1.1 x pngtopnm"
  printf '%-40s %8s %8s %8s %s\n' "bin, 4096x4096 $p" "${m[quillo_$p]}" "${m[pngtopnm_$p]}" \
    "$(ratio "${m[quillo_$p]}" "${m[pngtopnm_$p]}")" "$target"
done
if [ -n "$before" ]; then
  for p in "${pictures[@]}"; do
    printf '%-40s %8s %8s %8s %s\n' "bin, $p, against QUILLO_BEFORE" "${m[quillo_$p]}" "${m[before_$p]}" \
      "$(ratio "${m[quillo_$p]}" "${m[before_$p]}")" "<= 1 (no slower than before)"
  done
fi
printf '%-40s %8s %8s %8s %s\n' "show, 16 MiB binary ($(($(stat -c %s shown.txt) / 1000000)) MB out)" \
  "${m[show]}" "${m[cat]}" "$(ratio "${m[show]}" "${m[cat]}")" "<= 3 x cat of the same bytes"
for machine in zx msx; do
  printf '%-40s %8s %8s %8s %s\n' "pack --colour $machine, 4096x4096, vs grey" "${m[colour_$machine]}" \
    "${m[grey_$machine]}" "$(ratio "${m[colour_$machine]}" "${m[grey_$machine]}")" "<= 1.5 x pack of the same picture in grey"
  printf '%-40s %8s %8s %8s %s\n' "pack --colour $machine --unique, vs grey" "${m[unique_$machine]}" \
    "${m[grey_$machine]}" "$(ratio "${m[unique_$machine]}" "${m[grey_$machine]}")" "<= 1.5 x pack of the same picture in grey"
done
if [ -n "$page" ]; then
  printf '%-40s %8s %8s %8s %s\n' "the page's core, bin of grey1, 1 CPU" "${m[core_one]}" "${m[native_one]}" \
    "$(ratio "${m[core_one]}" "${m[native_one]}")" "<= 1.2 x native (taskset -c 1)"
else
  echo "(the page's core not timed: no $web_build/page/quillo.js, node or taskset)"
fi
# Peak memory, once each: the maximum resident size of the whole run.
if [ -x /usr/bin/time ]; then
  echo
  printf '%-40s %8s\n' "peak memory, 4096x4096 picture" "KiB"
  for machine in zx msx; do
    for options in "" "--colour $machine" "--colour $machine --unique"; do
      # shellcheck disable=SC2086
      kib=$(/usr/bin/time -f %M "$quillo" pack -q $options "$data/$machine.png" 2>&1 > /dev/null)
      printf '%-40s %8s\n' "pack $machine.png ${options:-(grey)}" "$kib"
    done
  done
else
  echo "(peak memory not measured: no GNU time at /usr/bin/time)"
fi
