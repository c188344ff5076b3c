#!/usr/bin/env bash
# CPack makes the .deb and the .tar.gz; each is unpacked into a scratch
# folder and the tools in it are run. The .deb's control data is checked too.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/quillo-tiles_*.deb)
tgz=$(ls "$work"/out/quillo-tiles-*.tar.gz)

[ "$(dpkg-deb -f "$deb" Package)" = quillo-tiles ] || { echo "FAIL package name"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q libc6 || { echo "FAIL no dependency on libc6"; exit 1; }
# The examples' assembler and SDCC, which the tools themselves do not need.
for suggested in binutils-z80 sdcc; do
  dpkg-deb -f "$deb" Suggests | grep -qw "$suggested" || { echo "FAIL the .deb does not suggest $suggested"; exit 1; }
done
# The description speaks of quillo (the command, not only quillo-compress),
# its pictures and C, and the routines.
for word in quillo PNG C SDCC routines; do
  dpkg-deb -f "$deb" Description | grep -qE "(^|[ (])$word([ ,.)]|\$)" ||
    { echo "FAIL the .deb's description has no word of $word"; exit 1; }
done
# What loads the bash completion it installs.
dpkg-deb -f "$deb" Recommends | grep -qw bash-completion || { echo "FAIL the .deb does not recommend bash-completion"; exit 1; }
mkdir "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
bash "$source_dir/tests/dist/installed_tree.sh" "$work/deb/usr" "$source_dir"

mkdir "$work/tgz"
tar -xzf "$tgz" -C "$work/tgz"
bash "$source_dir/tests/dist/installed_tree.sh" "$(ls -d "$work"/tgz/quillo-tiles-*)" "$source_dir"
