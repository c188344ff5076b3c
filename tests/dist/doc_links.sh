#!/usr/bin/env bash
# Every link between the README and docs/ leads somewhere: the file is there
# and, for a link with #anchor, a heading of that file has that anchor (as a
# Markdown renderer makes it: lower case, spaces to "-", punctuation dropped).
#   doc_links.sh DIR    a source tree, or an installed doc folder
set -euo pipefail
dir=$1
failed=0
anchors() {
  sed -n 's/^#\{1,6\} \(.*\)/\1/p' "$1" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}
for page in "$dir"/README.md "$dir"/docs/*.md; do
  [ -e "$page" ] || continue
  while IFS= read -r link; do
    case $link in http://* | https://* | mailto:*) continue ;; esac
    file=${link%%#*}
    anchor=
    [[ $link == *#* ]] && anchor=${link#*#}
    target=$(dirname "$page")/$file
    [ -n "$file" ] || target=$page
    if [ ! -e "$target" ]; then
      echo "FAIL $page: no $file"
      failed=1
    elif [ -n "$anchor" ] && ! anchors "$target" | grep -x "$anchor" > /dev/null; then
      echo "FAIL $page: no heading #$anchor in $file"
      failed=1
    fi
  done < <(grep -o '\](\([^)]*\))' "$page" | sed 's/^](\(.*\))$/\1/')
done
exit $failed
