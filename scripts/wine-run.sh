#!/bin/sh
# Runs a Windows program of the build under Wine, quietly, in a Wine prefix
# of the build's own (made at the first run, in about 12 s): the test
# runner's way of starting the Windows test program.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$here/build/windows/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
