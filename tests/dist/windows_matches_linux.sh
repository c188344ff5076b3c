#!/usr/bin/env bash
# The Windows build, run under Wine, against the Linux build: the same
# inputs and piped keys must give the same exit status, the same transcript,
# the same lines on standard error (in each system's line ends) and the same
# files, byte for byte.
#   windows_matches_linux.sh LINUX_BUILD WINDOWS_BUILD SOURCE_DIR [WINE]
set -euo pipefail
linux=$1
windows=$2
source_dir=$3
wine=${4:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
: "${WINEPREFIX:=$HOME/.wine}"
export WINEPREFIX

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
failed=0

# The folder each case starts from: a binary tile file, its tile source, the
# packed source, and a few odd ones.
input=$work/input
mkdir -p "$input"
cp "$source_dir/examples/tiles.bin" "$input/tiles.bin"
printf '\x18\x3c\x7e\xff\xff\x7e\x3c\x18\x00\x81\x42\x24\x18' > "$input/ship.bin"
(cd "$input" && "$linux/converter/TALVEN" tiles.bin tiles.z80 &&
  printf '\r\r' | "$linux/compressor/compress" tiles.z80 packed.z80 > /dev/null)
# A sheet of the tiles, and one cut short.
"$linux/quillo/quillo" png "$input/tiles.bin" -o "$input/sheet.png"
head -c 60 "$input/sheet.png" > "$input/cut.png"

# run SYSTEM CASE TOOL KEYS ARGS...: the tool in a copy of the input folder,
# KEYS (printf escapes) piped in, the transcript and status kept beside it.
run() {
  local system=$1 case=$2 tool=$3 keys=$4
  shift 4
  local dir=$work/$system/$case status=0
  mkdir -p "$dir"
  cp -R "$input/." "$dir/"
  # Keys come through a pipe, or from a file for the cases named so.
  printf "$keys" > "$work/$system/$case.keys"
  local binary=("$linux/$tool")
  [ "$system" = windows ] && binary=("$wine" "$windows/$tool.exe")
  if [[ $case == *from_file* ]]; then
    (cd "$dir" && "${binary[@]}" "$@" < "../$case.keys" > "../$case.transcript" 2> "../$case.errors") || status=$?
  else
    (cd "$dir" && cat "../$case.keys" | "${binary[@]}" "$@" > "../$case.transcript" 2> "../$case.errors") ||
      status=$?
  fi
  echo "$status" > "$work/$system/$case.status"
}

check() {
  local case=$1
  shift
  run linux "$case" "$@"
  run windows "$case" "$@"
  local l=$work/linux w=$work/windows
  if ! cmp -s "$l/$case.status" "$w/$case.status"; then
    echo "FAIL $case: exit status $(cat "$l/$case.status") on Linux, $(cat "$w/$case.status") on Windows"
    tail -c 300 "$w/$case.transcript"
    echo
    failed=1
  elif ! cmp -s "$l/$case.transcript" "$w/$case.transcript"; then
    echo "FAIL $case: transcripts differ"
    diff <(od -c "$l/$case.transcript") <(od -c "$w/$case.transcript") | head -20
    failed=1
  # Standard error is a text stream: its lines end in CR LF on Windows.
  elif ! cmp -s "$l/$case.errors" <(tr -d '\r' < "$w/$case.errors"); then
    echo "FAIL $case: standard error differs"
    diff <(od -c "$l/$case.errors") <(od -c "$w/$case.errors") | head -20
    failed=1
  elif ! diff -r "$l/$case" "$w/$case" > "$work/diff"; then
    echo "FAIL $case: files differ"
    head -20 "$work/diff"
    failed=1
  else
    echo "ok   $case (status $(cat "$l/$case.status"))"
  fi
}

check talven_example converter/TALVEN '' tiles.bin out.z80
check talven_partial_tile converter/TALVEN '' ship.bin ship.z80
check talven_same_file converter/TALVEN '' ship.bin ship.bin
check talven_missing_input converter/TALVEN '' none.bin out.z80
check talven_no_output_name converter/TALVEN '' tiles.bin
check compress_defaults compressor/compress '\r\r' tiles.z80 out.z80
check compress_typed_names compressor/compress 'tiles\rout\r'
check compress_lf_keys compressor/compress 'tiles\nout\n'
check compress_crlf_keys compressor/compress 'tiles\r\nout\r\n'
check compress_keys_from_file compressor/compress 'tiles\r\nout\r\n'
check compress_backspace compressor/compress 'tilez\bs\rout\r'
check compress_same_file compressor/compress '\r\r' tiles.z80 tiles.z80
check compress_abort compressor/compress '\r\033Y' tiles.z80 out.z80
check compress_abort_refused compressor/compress '\033N\r\r' tiles.z80 out.z80
check compress_keys_run_out compressor/compress '\r' tiles.z80 out.z80
check compress_bad_name compressor/compress 'a*b\r\r'
check compress_missing_typed_input compressor/compress 'tlies\r\r' tiles.z80 packed.z80
check decompress_round_trip decoder/decompress '' packed.z80 back.z80
check decompress_not_packed decoder/decompress '' tiles.z80 back.z80
check decompress_no_output_name decoder/decompress '' packed.z80
check decompress_missing_input decoder/decompress '' none.z80 packed.z80
check quillo_pack quillo/quillo '' pack tiles.z80 -o out.z80
check quillo_pack_c quillo/quillo '' pack --syntax c --label sprites --index tiles.bin -o out.h
check quillo_source quillo/quillo '' source packed.z80 -o out.z80
check quillo_bin quillo/quillo '' bin packed.z80 -o out.bin
check quillo_to_standard_output quillo/quillo '' source tiles.bin
check quillo_existing_output quillo/quillo '' pack tiles.z80 -o packed.z80
check quillo_same_file quillo/quillo '' pack -f tiles.z80 -o tiles.z80
check quillo_missing_input quillo/quillo '' pack none.z80 -o out.z80
# A control character in the name is shown escaped (DEL: a name may hold it on both systems).
check quillo_control_character quillo/quillo '' pack "$(printf '\177none.z80')" -o out.z80
check quillo_usage quillo/quillo '' pack --syntax=tasm tiles.z80
check quillo_bin_from_png quillo/quillo '' bin sheet.png -o out.bin
check quillo_pack_from_png quillo/quillo '' pack --block 16x8 sheet.png -o out.z80
check quillo_png_cut_short quillo/quillo '' bin cut.png -o out.bin
check quillo_show quillo/quillo '' show --numbers packed.z80
check quillo_show_ascii quillo/quillo '' show --ascii --columns 5 sheet.png

# The PNG encoders differ (libspng, WIC), so a sheet drawn on Windows is
# held to its tiles: read back on both systems, they are the input's.
sheet_dir=$work/windows/sheet
mkdir -p "$sheet_dir"
cp "$input/tiles.bin" "$sheet_dir/"
if (cd "$sheet_dir" && "$wine" "$windows/quillo/quillo.exe" png tiles.bin -o sheet.png &&
  "$wine" "$windows/quillo/quillo.exe" bin sheet.png -o windows.bin &&
  "$linux/quillo/quillo" bin sheet.png -o linux.bin) &&
  cmp -s "$sheet_dir/windows.bin" "$input/tiles.bin" && cmp -s "$sheet_dir/linux.bin" "$input/tiles.bin"; then
  echo "ok   quillo_png_sheet_read_back"
else
  echo "FAIL quillo_png_sheet_read_back: a sheet drawn on Windows does not give its tiles back"
  failed=1
fi

# Ctrl-C (SIGINT; Wine makes it the console's Ctrl-C event) while compress
# waits for a key: status 130, the same transcript, no file made.
interrupted() {
  local system=$1 dir=$work/$1/interrupted
  mkdir -p "$dir"
  cp -R "$input/." "$dir/"
  mkfifo "$work/$system/keys"
  local binary=("$linux/compressor/compress")
  [ "$system" = windows ] && binary=("$wine" "$windows/compressor/compress.exe")
  (cd "$dir" && exec "${binary[@]}" tiles.z80 out.z80 < "$work/$system/keys" > "../interrupted.transcript") &
  local pid=$!
  exec 3> "$work/$system/keys"
  printf '\r' >&3
  for _ in $(seq 200); do
    grep -q 'Output File:' "$work/$system/interrupted.transcript" 2> /dev/null && break
    sleep 0.1
  done
  kill -INT "$pid"
  local status=0
  wait "$pid" || status=$?
  exec 3>&-
  rm "$work/$system/keys"
  echo "$status" > "$work/$system/interrupted.status"
}

interrupted linux
interrupted windows
if [ "$(cat "$work/windows/interrupted.status")" != 130 ] ||
  ! cmp -s "$work/linux/interrupted.status" "$work/windows/interrupted.status" ||
  ! cmp -s "$work/linux/interrupted.transcript" "$work/windows/interrupted.transcript" ||
  ! diff -r "$work/linux/interrupted" "$work/windows/interrupted"; then
  echo "FAIL compress interrupted: status $(cat "$work/linux/interrupted.status") on Linux," \
    "$(cat "$work/windows/interrupted.status") on Windows"
  failed=1
else
  echo "ok   compress interrupted (status 130)"
fi

# At a console: the same keys typed into an 80x25 terminal must leave the
# same screen and the same file (Wine draws its console on the terminal).
# wait_for SESSION TEXT: up to 20 s for TEXT to show.
wait_for() {
  for _ in $(seq 200); do
    tmux capture-pane -p -t "$1" | grep -qF "$2" && return 0
    sleep 0.1
  done
  return 1
}

# at_console SYSTEM CASE ARGS STEP...: compress with ARGS in a tmux terminal,
# each STEP "=TEXT" (wait until TEXT shows), "~SECONDS" (a pause) or keys.
at_console() {
  local system=$1 case=$2 args=$3 dir=$work/$1/$2 session=quillo-$$-$1
  shift 3
  mkdir -p "$dir"
  cp -R "$input/." "$dir/"
  local binary="'$linux/compressor/compress'"
  # A tmux server started elsewhere does not pass this shell's environment on.
  [ "$system" = windows ] && binary="env WINEDEBUG=-all WINEPREFIX='$WINEPREFIX' '$wine' '$windows/compressor/compress.exe'"
  tmux new-session -d -s "$session" -x 80 -y 25 "cd '$dir' && $binary $args; echo \"status \$?\"; sleep 60"
  for step in "$@" '=status'; do
    if [[ $step == =* ]]; then
      wait_for "$session" "${step#=}" || break
    elif [[ $step == ~* ]]; then
      sleep "${step#\~}"  # keys typed earlier would be taken as typed ahead
    else
      local keys
      read -ra keys <<< "$step"  # several keys, none of them a pattern for the shell
      tmux send-keys -t "$session" "${keys[@]}"
    fi
  done
  tmux capture-pane -p -t "$session" > "$work/$system/$case.screen"
  tmux kill-session -t "$session"
}

console_check() {
  local case=$1 status=$2
  shift 2
  at_console linux "$case" "$@"
  at_console windows "$case" "$@"
  if ! diff "$work/linux/$case.screen" "$work/windows/$case.screen" ||
    ! grep -q "status $status" "$work/linux/$case.screen" ||
    ! diff -r "$work/linux/$case" "$work/windows/$case"; then
    echo "FAIL $case"
    failed=1
  else
    echo "ok   $case (status $status)"
  fi
}

if command -v tmux > /dev/null; then
  console_check console_names 0 'tiles.z80 out.z80' \
    '=Input File:' 'a b BSpace Escape' '=Abort program?' 'n BSpace Enter' '=Output File:' 'o u t Enter'
  # A failure at a console waits for a key before the run ends.
  console_check console_failure 1 '' \
    '=Input File:' 'a * b Enter' '=Output File:' 'Enter' '=Hit any key' '~0.5' 'x'
  # Standard output redirected: the screens on the console, the transcript
  # in the log (compared with the folder).
  console_check console_redirected 0 'tiles.z80 out.z80 > log' \
    '=Input File:' 'Enter' '=Output File:' 'Enter'
  # A default name long enough to scroll the window.
  console_check console_scrolled 0 "tiles.z80 $(printf 'n%.0s' $(seq 1500)).z80" \
    '=Input File:' 'Enter' '=Output File:' 'Escape' '=Abort program?' 'y'
fi

exit $failed
