#!/usr/bin/env bash
# Checks that man finds the page of every program in PREFIX/bin inside PREFIX,
# with no MANPATH: man looks beside the folders of PATH, as it does for
# ~/.local, /usr/local or /usr.
# Usage: check-man-finds.sh PREFIX
set -uo pipefail
prefix=$1
failed=0
for program in "$prefix"/bin/*; do
  name=${program##*/}
  page=$(PATH="$prefix/bin:$PATH" env -u MANPATH man -w "$name" 2>&1)
  [[ $page == "$prefix"/* ]] || { echo "FAIL: man finds no page for $name in $prefix: $page"; failed=1; }
done
exit "$failed"
