#!/usr/bin/env bash
# --help and --version as the one argument of each tool: the text on
# standard output, status 0, no file made, the console left alone. Anything
# else runs the tool as before, also a name that starts with "-".
#   info_options.sh BUILD_DIR VERSION [SUFFIX RUNNER...]   (.exe wine64 for Windows)
set -euo pipefail
build=$1
version=$2
suffix=${3:-}
runner=("${@:4}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL $*"
  failed=1
}

# tool NAME ARGS...: runs a tool in the current folder (keys from stdin).
tool() {
  local name=$1
  shift
  local path
  case $name in
    compress) path=compressor/compress ;;
    TALVEN) path=converter/TALVEN ;;
    decompress) path=decoder/decompress ;;
    quillo) path=quillo/quillo ;;
  esac
  "${runner[@]}" "$build/$path$suffix" "$@"
}

for name in compress TALVEN decompress quillo; do
  for option in --help --version; do
    dir=$work/$name$option
    mkdir "$dir"
    status=0
    (cd "$dir" && tool "$name" "$option" < /dev/null > ../out 2> ../err) || status=$?
    out=$(tr -d '\r' < "$work/out")  # Windows writes its console text with CR LF
    [ "$status" = 0 ] || fail "$name $option: status $status"
    [ -z "$(ls -A "$dir")" ] || fail "$name $option made $(ls -A "$dir")"
    [ ! -s "$work/err" ] || fail "$name $option wrote to standard error: $(cat "$work/err")"
    if [ "$option" = --help ]; then
      # The help gives the installed name, the one a user types.
      installed=quillo-${name,,}
      [ "$name" = quillo ] && installed=quillo
      [[ $out == "Usage: $installed "* ]] || fail "$name --help: $out"
      grep -q "man $installed " <<< "$out" || fail "$name --help names no man page"
      grep -q "^Exit status: 0" <<< "$out" || fail "$name --help gives no exit status"
      # Read in an 80-column terminal, no line may wrap.
      wide=$(awk 'length > 80 { printf "%d columns: %s\n", length, $0 }' <<< "$out")
      [ -z "$wide" ] || fail "$name --help is wider than 80 columns: $wide"
    else
      [ "$out" = "$name (Quillo tile tools) $version" ] || fail "$name --version: $out"
    fi
  done
done

# The same words beside a second name, or a dash leading a name: file names.
dir=$work/names
mkdir "$dir"
cd "$dir"
printf '\x18\x3c\x7e\xff\xff\x7e\x3c\x18' > -tiles.bin
tool TALVEN -tiles.bin tiles.z80 || fail "TALVEN -tiles.bin: status $?"
grep -q '^;-TILES.BIN ' tiles.z80 || fail "TALVEN did not convert -tiles.bin"
cp -- -tiles.bin --help
tool TALVEN --help out.z80 || fail "TALVEN --help out.z80: status $?"
grep -q '^;--HELP ' out.z80 || fail "TALVEN --help out.z80 was no run"
cp -- tiles.z80 --version
printf '\r\r' | tool compress --version packed.z80 > transcript.txt || fail "compress --version packed.z80: status $?"
grep -q 'Input File:' transcript.txt && grep -q '^; 1 tiles,' packed.z80 ||
  fail "compress --version packed.z80 was no run"
cp tiles.z80 Input.z80  # the input offered when the command line names none
printf '\r\r' | tool compress -x > /dev/null || fail "compress -x: status $?"
grep -q '^;compressed with Quillo Compress' ./-x || fail "compress -x did not write -x"
status=0
tool decompress --help back.z80 > report.txt || status=$?
[ "$status" = 1 ] && grep -q 'Not a compressed tile source' report.txt ||
  fail "decompress --help back.z80: status $status, $(cat report.txt)"
exit $failed
