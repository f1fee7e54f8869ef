#!/usr/bin/env bash
# Builds the Debian package of the build tree in a temporary folder and checks
# its control data (name, a Depends line found by dpkg-shlibdeps), that it
# holds every expected file, that man finds the programs' pages in it, that its
# changelog's newest entry is its version, and that lintian reports no error
# and no warning (skipped, with the reason, where lintian is not installed).
# Usage: check-deb.sh BUILD_DIR PACKAGE PREFIX FILE... (FILE relative to PREFIX)
set -euo pipefail
build=$1 package=$2 prefix=$3
shift 3

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! (cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out") >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { cat "$out/cpack.log"; echo "FAIL: expected one .deb, found: ${debs[*]}"; exit 1; }
deb=${debs[0]}

failed=0
fail() { echo "FAIL: $*"; failed=1; }

info=$(dpkg-deb -I "$deb")
echo "$info"
grep -qx " Package: $package" <<<"$info" || fail "package name is not $package"
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for library in libc6 libqt6core6 libqt6widgets6 libpng16-16; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: '$depends'"
done

contents=$(dpkg-deb -c "$deb")
for file in "$@"; do
  grep -q " \.$prefix/$file\$" <<<"$contents" || fail "not in the package: $prefix/$file"
done

root=$out/root
dpkg-deb -x "$deb" "$root"
"$(dirname "$0")"/man/check-man-finds.sh "$root$prefix" || failed=1

# Debian's zsh looks for completion in vendor-completions.
if [ -x "$root$prefix/bin/brimholt-archive" ]; then
  [ -f "$root$prefix/share/zsh/vendor-completions/_brimholt-archive" ] || fail "no zsh completion in $prefix/share/zsh/vendor-completions"
fi

version=$(sed -n 's/^ Version: //p' <<<"$info")
newest=$(zcat "$root$prefix/share/doc/$package/changelog.gz" | sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p')
[ "$newest" = "$version" ] || fail "the changelog's newest entry is $newest, the package's version $version"

if command -v lintian >/dev/null; then
  # Errors and warnings fail; pedantic and informational tags are shown.
  status=0
  report=$(lintian --fail-on none --display-info --pedantic "$deb" 2>&1) || status=$?
  report=$(grep -v '^running with root privileges' <<<"$report" || true)
  [ -z "$report" ] || echo "$report"
  [ "$status" -eq 0 ] || fail "lintian did not run to its end (status $status)"
  ! grep -Eq '^[EW]: ' <<<"$report" || fail "lintian reports errors or warnings"
else
  echo "SKIP lintian: not installed (apt install lintian)"
fi

exit "$failed"
