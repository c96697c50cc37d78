#!/bin/sh
# Fails when the Windows program imports a DLL that is not part of Windows
# itself (the compiler's runtime, say, which a Windows PC lacks).
set -eu
allowed=" KERNEL32.dll msvcrt.dll WS2_32.dll MSWSOCK.dll ADVAPI32.dll USER32.dll SHELL32.dll
  CRYPT32.dll bcrypt.dll api-ms-win-crt-runtime-l1-1-0.dll "
imports=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || { echo "no imports read from $1" >&2; exit 1; }
status=0
for dll in $imports; do
  case "$allowed" in
    *" $dll "* | *" $dll
"*) echo "ok       $dll" ;;
    *) echo "foreign  $dll"; status=1 ;;
  esac
done
exit $status
