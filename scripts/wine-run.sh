#!/bin/sh
# Runs a Windows program under wine: the emulator through which the cross
# build's test discovery and ctest start the test programs. It reads the
# variables that scripts/windows.sh wrote to build/windows/wine.env (wine's
# prefix, its PATH to the DLLs), so that ctest run by hand in the build
# folder finds the same; BAM_WINE_ENV names another such file.
#
# The wineserver is started here, detached from this process's output and
# kept for a while after the last program ends (so that the next test does
# not wait for a new one): a server that wine starts by itself would inherit
# ctest's or ninja's output pipe and keep it open, and the run would hang.
set -e
. "${BAM_WINE_ENV:-$(dirname "$0")/../build/windows/wine.env}"
# It ends at once, with an error, when one is running already.
wineserver -p30 </dev/null >/dev/null 2>&1 || true
exec /usr/lib/wine/wine64 "$@"
