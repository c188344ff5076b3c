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
grep -q libc6 <<< "$(dpkg-deb -f "$deb" Depends)" || { echo "FAIL no dependency on libc6"; exit 1; }
# The examples' assembler and SDCC, which the tools themselves do not need.
for suggested in binutils-z80 sdcc; do
  grep -qw "$suggested" <<< "$(dpkg-deb -f "$deb" Suggests)" || { echo "FAIL the .deb does not suggest $suggested"; exit 1; }
done
# The description speaks of quillo (the command, not only quillo-compress),
# its pictures and C, and the routines.
# (Read whole first: grep -q stops at its first match, and the writer it
# leaves would fail the pipe.)
description=$(dpkg-deb -f "$deb" Description)
for word in quillo PNG C SDCC routines; do
  grep -qE "(^|[ (])$word([ ,.)]|\$)" <<< "$description" ||
    { echo "FAIL the .deb's description has no word of $word"; exit 1; }
done
# What loads the bash completion it installs.
grep -qw bash-completion <<< "$(dpkg-deb -f "$deb" Recommends)" || { echo "FAIL the .deb does not recommend bash-completion"; exit 1; }
mkdir "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
bash "$source_dir/tests/dist/installed_tree.sh" "$work/deb/usr" "$source_dir"

mkdir "$work/tgz"
tar -xzf "$tgz" -C "$work/tgz"
bash "$source_dir/tests/dist/installed_tree.sh" "$(ls -d "$work"/tgz/quillo-tiles-*)" "$source_dir"
