#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test twice:
# in the normal build and in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the run. Before them,
# the dev build (extra warnings) must compile with warnings as errors.
set -euo pipefail

# The opening comment is the help; the script takes no arguments.
case "${1:-}" in
  "") ;;
  -h|--help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
  *) echo "$(basename "$0"): unknown argument '$1' (see --help)" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh $(cat scripts/build-packages.txt)
jobs="$(nproc)"

echo "=== dev build, warnings as errors ==="
cmake --preset dev -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build --preset dev -j"$jobs"

for preset in default sanitize; do
  echo "=== $preset build ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done

# Last, the Windows build and its suites under wine (see README, "Windows");
# BRIMHOLT_SKIP_WINDOWS=1 leaves it out of a quick local run.
if [ "${BRIMHOLT_SKIP_WINDOWS:-}" = 1 ]; then
  echo "=== Windows build skipped (BRIMHOLT_SKIP_WINDOWS=1) ==="
else
  echo "=== Windows build, suites under wine ==="
  scripts/windows.sh
fi
