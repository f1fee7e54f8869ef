#!/usr/bin/env bash
# Writes a program's manual page from a hand-kept template and the program's
# own help, so that the page always lists what the program offers:
#   @SYNOPSIS@  each command's usage (`PROGRAM COMMAND --help`), or the
#               program's own when it has no "Commands:" list in --help
#   @HELP@      .SS COMMAND with each command's help, or the program's own
#               help after its summary line
#   @VERSION@, @DATE@ in any line
# Usage: make-manpage.sh PROGRAM TEMPLATE OUTPUT VERSION DATE
set -euo pipefail
program=$1 template=$2 output=$3 version=$4 date=$5
awk_script=$(dirname "$0")/help2roff.awk

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

help=$("$program" --help)
commands=$(awk '/^Commands:$/ { listed = 1; next } /^[^ ]/ { listed = 0 } listed && /^  [^ ]/ { print $1 }' <<<"$help")
: >"$work/synopsis"
: >"$work/help"
if [ -n "$commands" ]; then
  for command in $commands; do
    text=$("$program" "$command" --help)
    awk -v part=synopsis -v bold=2 -f "$awk_script" <<<"$text" >>"$work/synopsis"
    echo ".SS $command" >>"$work/help"
    awk -v part=body -f "$awk_script" <<<"$text" >>"$work/help"
  done
else
  awk -v part=synopsis -v bold=1 -f "$awk_script" <<<"$help" >"$work/synopsis"
  awk -v part=body -v summary=skip -f "$awk_script" <<<"$help" >"$work/help"
fi

awk -v version="$version" -v date="$date" -v synopsis="$work/synopsis" -v help="$work/help" '
  function insert(file,   line) { while ((getline line < file) > 0) print line; close(file) }
  $0 == "@SYNOPSIS@" { insert(synopsis); next }
  $0 == "@HELP@" { insert(help); next }
  { gsub(/@VERSION@/, version); gsub(/@DATE@/, date); print }
' "$template" >"$work/page"
mv "$work/page" "$output"
