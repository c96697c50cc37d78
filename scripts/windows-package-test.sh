#!/bin/sh
# Makes the Windows zip from the build's CPack settings in a temporary
# folder and checks that it holds corvane.exe, the example settings and the
# start-at-log-on text, at its top level, and nothing else.
set -eu
work=$(mktemp -d "${TMPDIR:-/tmp}/windows-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
cpack --config "$1" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
zip=$(ls "$work"/corvane-*-windows-x64.zip)
python3 - "$zip" <<'PY'
import sys, zipfile
names = sorted(zipfile.ZipFile(sys.argv[1]).namelist())
expected = ["START-AT-LOGON.txt", "corvane.exe", "corvane.yaml"]
print(sys.argv[1].rsplit("/", 1)[-1], names)
if names != expected:
    sys.exit(f"the zip holds {names}, expected {expected}")
with zipfile.ZipFile(sys.argv[1]) as z:
    settings = z.read("corvane.yaml").decode()
    if "C:\\Program Files\\VideoLAN\\VLC\\vlc.exe" not in settings:
        sys.exit("the example settings do not name VLC's Windows path")
PY
