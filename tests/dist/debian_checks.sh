#!/usr/bin/env bash
# The .deb as Debian sees it.
#   debian_checks.sh lintian BUILD_DIR SOURCE_DIR     lintian finds no error and
#                                                     no warning in it
#   debian_checks.sh ncompress BUILD_DIR SOURCE_DIR   none of its files has the
#                                                     path of a file of ncompress
#                                                     (Debian's compress), so both
#                                                     install side by side
# The ncompress package is only downloaded, never installed: into
# SOURCE_DIR/.cache/debs by .ci/install-packages, else here.
set -euo pipefail
check=$1
build=$2
source_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/quillo-tiles_*.deb)

# The paths of the files (not the folders) a package holds, one a line.
files_of() {
  dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort
}

case $check in
  lintian)
    command -v lintian > /dev/null || { echo "FAIL lintian is not installed (bash .ci/install-packages)"; exit 1; }
    # Notes (I:) are shown, not judged.
    lintian --display-info "$deb" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian.log"
    if grep -q '^[EW]:' "$work/lintian.log"; then
      echo "FAIL lintian: $(grep -c '^E:' "$work/lintian.log") errors, $(grep -c '^W:' "$work/lintian.log") warnings"
      exit 1
    fi
    echo "ok   lintian $(basename "$deb")"
    ;;
  ncompress)
    debs=$source_dir/.cache/debs
    ncompress=$(ls "$debs"/ncompress_*.deb 2> /dev/null | head -n 1 || true)
    if [ -z "$ncompress" ]; then
      (cd "$work" && apt-get download ncompress > /dev/null 2>&1) || true
      ncompress=$(ls "$work"/ncompress_*.deb 2> /dev/null | head -n 1 || true)
    fi
    [ -n "$ncompress" ] || { echo "FAIL no ncompress package to compare with (apt-get download ncompress)"; exit 1; }
    files_of "$ncompress" > "$work/ncompress.files"
    files_of "$deb" > "$work/quillo.files"
    # The comparison must see what matters: ncompress's own compress and its page.
    grep -qx /usr/bin/compress "$work/ncompress.files" || { echo "FAIL no /usr/bin/compress in $ncompress"; exit 1; }
    grep -q '^/usr/bin/quillo-compress$' "$work/quillo.files" || { echo "FAIL no quillo-compress in the .deb"; exit 1; }
    shared=$(comm -12 "$work/ncompress.files" "$work/quillo.files")
    if [ -n "$shared" ]; then
      echo "FAIL the .deb shares paths with $(basename "$ncompress"):"
      echo "$shared"
      exit 1
    fi
    echo "ok   no path of $(basename "$deb") is one of $(basename "$ncompress")'s $(wc -l < "$work/ncompress.files") files"
    ;;
  *)
    echo "usage: debian_checks.sh lintian|ncompress BUILD_DIR SOURCE_DIR"
    exit 2
    ;;
esac
