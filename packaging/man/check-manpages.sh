#!/usr/bin/env bash
# Checks the built manual pages: man formats each without a warning, each
# names every command the program's --help lists and every option of the
# program's and its commands' --help, and carries the version the program's
# --version reports (both the project's version, from CMake).
# Usage: check-manpages.sh PAGE_DIR PROGRAM... (PROGRAM a path to the binary)
set -euo pipefail
pages=$1
shift

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The options a help text lists: the words that start its items.
options() { grep -oE '^  (-[A-Za-z0-9?]|--[A-Za-z0-9][A-Za-z0-9-]*)(, --[A-Za-z0-9][A-Za-z0-9-]*)?' | grep -oE -- '-[-A-Za-z0-9?]+'; }

for program in "$@"; do
  name=$(basename "$program")
  page=$pages/$name.1
  [ -f "$page" ] || { fail "no page $page"; continue; }
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
  [ -z "$warnings" ] || { echo "$warnings"; fail "man reports warnings for $page"; }
  # The page's source with its markup taken off: what a reader sees.
  text=$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\&//g' "$page")

  help=$("$program" --help)
  helps=("$help")
  commands=$(awk '/^Commands:$/ { listed = 1; next } /^[^ ]/ { listed = 0 } listed && /^  [^ ]/ { print $1 }' <<<"$help")
  for command in $commands; do
    grep -qx "\.SS $command" "$page" || fail "$name(1) has no section for the command $command"
    helps+=("$("$program" "$command" --help)")
  done
  for text_of_help in "${helps[@]}"; do
    for option in $(options <<<"$text_of_help"); do
      grep -qe "$option\\b" <<<"$text" || fail "$name(1) does not name the option $option"
    done
  done
  for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES; do
    grep -qx "\.SH $section" "$page" || fail "$name(1) has no $section section"
  done
  version=$("$program" --version | awk '{ print $NF }')
  grep -q "^\.TH .* \"$name $version\"" "$page" || fail "$name(1) does not carry the version $version"
done

[ "$failed" -eq 0 ] && echo "manual pages agree with the help of: $*"
exit "$failed"
