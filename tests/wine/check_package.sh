#!/usr/bin/env bash
# Checks the Windows ZIP of a cross build: it holds both programs, the README
# and WINDOWS.txt, and the programs need no DLL that Windows lacks.
#
#   tests/wine/check_package.sh build-win
set -euo pipefail
build=${1:-build-win}
zip=$(ls "$build"/velmorak-*-win64.zip)
name=$(basename "$zip" .zip)
expected="$name/README.md
$name/WINDOWS.txt
$name/velmorak-dump.exe
$name/velmorak.exe"
listed=$(cmake -E tar tf "$zip" | sort)
if [ "$listed" != "$expected" ]; then
  printf 'the ZIP holds\n%s\ninstead of\n%s\n' "$listed" "$expected" >&2
  exit 1
fi
# Only the DLLs of every Windows installation: no C++ runtime or pthread DLL.
for exe in "$build/velmorak.exe" "$build/velmorak-dump.exe"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u)
  for dll in $dlls; do
    case $dll in
      KERNEL32.DLL | ADVAPI32.DLL | MSVCRT.DLL | USER32.DLL) ;;
      *) echo "$exe needs $dll" >&2; exit 1 ;;
    esac
  done
done
echo "$zip: both programs, README.md and WINDOWS.txt; no DLL beyond Windows"
