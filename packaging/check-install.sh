#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, checks that every expected
# file is there, that the desktop entry starts an installed program with an
# installed icon, that man finds the programs' pages and the shells their
# completion, and validates the desktop entry and the AppStream metadata: any
# error or warning of either validator fails.
# Usage: check-install.sh BUILD_DIR APP_ID FILE... (FILE relative to the prefix)
set -euo pipefail
build=$1 id=$2
shift 2

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
fail() { echo "FAIL: $*"; failed=1; }

for file in "$@"; do
  [ -f "$prefix/$file" ] || { fail "not installed: $file"; continue; }
  case $file in
    bin/*) [ -x "$prefix/$file" ] || fail "not executable: $file" ;;
    */[0-9]*x[0-9]*/apps/*.png)
      size=${file%/apps/*}; size=${size##*/}
      file -b "$prefix/$file" | grep -q "^PNG image data, ${size/x/ x }," ||
        fail "not a ${size} PNG: $file ($(file -b "$prefix/$file"))" ;;
  esac
done

"$(dirname "$0")"/man/check-man-finds.sh "$prefix" || failed=1

# bash-completion loads the command line's completion from share/ of the
# prefix, as it does from ~/.local/share, /usr/local/share and /usr/share;
# zsh looks in site-functions under any prefix but /usr; fish in
# share/fish/vendor_completions.d of its data folders.
if [ -x "$prefix/bin/brimholt-archive" ]; then
  if [ -f /usr/share/bash-completion/bash_completion ]; then
    loaded=$(XDG_DATA_DIRS=$prefix/share bash --norc --noprofile -c \
      'source /usr/share/bash-completion/bash_completion; __load_completion brimholt-archive && complete -p brimholt-archive' 2>&1) || true
    [ "$loaded" = "complete -F _brimholt_archive brimholt-archive" ] ||
      fail "bash-completion does not load the completion from $prefix/share: $loaded"
  else
    echo "SKIP bash-completion's loading: bash-completion is not installed (apt install bash-completion)"
  fi
  [ -f "$prefix/share/zsh/site-functions/_brimholt-archive" ] || fail "no zsh completion in share/zsh/site-functions"
  if command -v fish >/dev/null; then
    offered=$(XDG_CONFIG_HOME=$prefix/no-config XDG_DATA_DIRS=$prefix/share PATH="$prefix/bin:$PATH" fish -c 'complete -C "brimholt-archive extr"' 2>&1) || true
    [ "$offered" = extract ] || fail "fish does not complete from $prefix/share: '$offered'"
  else
    echo "SKIP fish's completion: fish is not installed"
  fi
fi

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
if [ -f "$desktop" ]; then
  program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "$prefix/bin/$program" ] || fail "Exec names no installed program: '$program'"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon names no installed icon: '$icon'"

  echo "desktop-file-validate $desktop"
  report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate reports errors"
  # It prints warnings and hints but exits with 0 for them.
  [ -z "$report" ] || { echo "$report"; fail "desktop-file-validate reports warnings"; }
fi

if [ -f "$metainfo" ]; then
  # --strict fails on anything above a pedantic note; validate-tree also
  # checks that the launchable desktop entry is installed beside it.
  appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate"
  appstreamcli validate-tree --no-net --strict "$prefix" || fail "appstreamcli validate-tree"
fi

exit "$failed"
