#!/usr/bin/env bash
# The source package, made as the docs say (the source_package target),
# holds exactly the files git tracks in the last commit, under one folder
# named for the version, and the tools build from it unpacked. Skipped
# (status 77) where the sources are no git checkout.
#   source_package.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source_dir=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! top=$(git -C "$source_dir" rev-parse --show-toplevel 2> /dev/null) ||
  [ "$(realpath "$top")" != "$(realpath "$source_dir")" ]; then
  echo "skip $source_dir is no git checkout"
  exit 77
fi
package=$build/quillo-tiles-$version.tar.gz
rm -f "$package"
cmake --build "$build" --target source_package > "$work/make.log" 2>&1 || { cat "$work/make.log"; exit 1; }
[ -f "$package" ] || { echo "FAIL no $package"; exit 1; }
failed=0

# Its files (not its folders), against those of the last commit.
tar -tzf "$package" | grep -v '/$' | sort > "$work/packed"
git -C "$source_dir" ls-tree -r --name-only HEAD | sed "s|^|quillo-tiles-$version/|" | sort > "$work/tracked"
if ! diff "$work/tracked" "$work/packed" > "$work/diff"; then
  echo "FAIL the source package holds other files than git tracks (< tracked only, > packed only):"
  head -20 "$work/diff"
  failed=1
fi

# The tools build from it, as the README's install builds them.
tar -xzf "$package" -C "$work"
if cmake -S "$work/quillo-tiles-$version" -B "$work/build" -DQUILLO_TESTS=OFF > "$work/build.log" 2>&1 &&
  cmake --build "$work/build" -j 4 >> "$work/build.log" 2>&1; then
  "$work/build/quillo/quillo" --version | grep -q "^quillo (Quillo tile tools) $version$" ||
    { echo "FAIL the quillo built from the source package is not $version"; failed=1; }
else
  tail -30 "$work/build.log"
  echo "FAIL the tools do not build from the source package"
  failed=1
fi
[ $failed = 0 ] && echo "ok   $(basename "$package"): $(wc -l < "$work/packed") files, and the tools build from it"
exit $failed
