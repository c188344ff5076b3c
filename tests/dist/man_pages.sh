#!/usr/bin/env bash
# The man pages render without a warning at 80 columns, have the sections a
# reader looks for, and name every failure message the tools can print.
#   man_pages.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
failed=0
pages=("$source_dir"/man/compress.1 "$source_dir"/man/TALVEN.1 "$source_dir"/man/decompress.1 "$source_dir"/man/quillo.1)
for page in "${pages[@]}"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null; groff -man -t -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "FAIL $page: $warnings"
    failed=1
  fi
  text=$(MANWIDTH=80 man -l "$page" 2> /dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' DIAGNOSTICS EXAMPLES; do
    if ! grep -q "^$section\$" <<< "$text"; then
      echo "FAIL $page: no $section section"
      failed=1
    fi
  done
done

# Every message of the failure table, in some page.
all=$(for page in "${pages[@]}"; do MANWIDTH=200 man -l "$page" 2> /dev/null; done)
messages=$(sed -n 's/.*case Failure::k[A-Za-z]*: return "\(.*\)";/\1/p' "$source_dir/platform/failure.cc")
if [ -z "$messages" ]; then
  echo "FAIL no failure messages found in platform/failure.cc"
  failed=1
fi
while IFS= read -r message; do
  if ! grep -qF "$message" <<< "$all"; then
    echo "FAIL no man page explains \"$message\""
    failed=1
  fi
done <<< "$messages"
exit $failed
