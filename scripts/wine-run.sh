#!/bin/sh
# Runs a Windows program of the build under Wine, quietly, in a Wine prefix
# of the build's own (made at the first run, in about 12 s): the test
# runner's way of starting the Windows test program.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$here/build/windows/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# A Wine server that stays a little after its last program saves each of
# the many short test runs about a second of start-up.
wineserver -p15 >/dev/null 2>&1 || true
exec wine "$@"
