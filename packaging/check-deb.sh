#!/usr/bin/env bash
# Builds the Debian package of the build tree in a temporary folder and checks
# its control data (name, a Depends line found by dpkg-shlibdeps) and that it
# holds every expected file.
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
for library in libc6 libqt6core6 libqt6widgets6; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: '$depends'"
done

contents=$(dpkg-deb -c "$deb")
for file in "$@"; do
  grep -q " \.$prefix/$file\$" <<<"$contents" || fail "not in the package: $prefix/$file"
done

exit "$failed"
