#!/usr/bin/env bash
# cmake --install --strip, as the README gives it, into a scratch prefix,
# then the installed tools are run.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source_dir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --strip --prefix "$prefix" > /dev/null
bash "$source_dir/tests/dist/installed_tree.sh" "$prefix" "$source_dir"
