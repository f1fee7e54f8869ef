#!/bin/sh
# Runs a Windows program under wine: the emulator through which the cross
# build's test discovery and ctest start the test programs. It reads the
# variables that scripts/windows.sh wrote to build/windows/wine.env (wine's
# prefix, its PATH to the DLLs), so that ctest run by hand in the build
# folder finds the same; BAM_WINE_ENV names another such file.
#
# The first program of a wine session starts the wineserver and wine's own
# processes (services.exe, winedevice.exe, ...), and those keep its standard
# error until the server ends: when that is ctest's or ninja's pipe, the run
# waits for them long after the test ended (or for ever, with a persistent
# server). So the session is started here when none runs, detached from
# this process's output, and kept for 30 seconds after the last program so
# that the next test starts fast. scripts/windows.sh starts one for the whole
# run before any of this.
#
# Now and then wine fails to start a program at all: it ends at once with a
# failure, having printed nothing. Only that is retried, up to twice; a test
# that fails in any other way fails the run.
set -e
. "${BAM_WINE_ENV:-$(dirname "$0")/../build/windows/wine.env}"
# The server refuses (status 2) when one runs already.
if wineserver -p30 </dev/null >/dev/null 2>&1; then
  /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1 || true
fi
out="$(mktemp)"
err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
attempt=1
while :; do
  started="$(date +%s%N)"
  status=0
  /usr/lib/wine/wine64 "$@" >"$out" 2>"$err" || status=$?
  elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
  if [ "$status" -ne 0 ] && [ "$elapsed_ms" -lt 2000 ] && [ ! -s "$out" ] && [ ! -s "$err" ] && [ "$attempt" -lt 3 ]; then
    attempt=$((attempt + 1))
    continue
  fi
  cat "$out"
  cat "$err" >&2
  exit "$status"
done
