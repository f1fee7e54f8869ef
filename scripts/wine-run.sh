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
set -e
. "${BAM_WINE_ENV:-$(dirname "$0")/../build/windows/wine.env}"
# The server refuses (status 2) when one runs already.
if wineserver -p30 </dev/null >/dev/null 2>&1; then
  /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1 || true
fi
exec /usr/lib/wine/wine64 "$@"
