#!/usr/bin/env bash
# Checks the Windows ZIP of a cross build: it holds both programs and a
# README.txt with CR LF line ends that begins with the Windows steps, and the
# programs need no DLL that Windows lacks.
#
#   tests/wine/check_package.sh build-win
set -euo pipefail
build=${1:-build-win}
zip=$(ls "$build"/velmorak-*-win64.zip)
zip=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")  # absolute: it is unpacked elsewhere
name=$(basename "$zip" .zip)
expected="$name/README.txt
$name/velmorak-dump.exe
$name/velmorak.exe"
listed=$(cmake -E tar tf "$zip" | sort)
if [ "$listed" != "$expected" ]; then
  printf 'the ZIP holds\n%s\ninstead of\n%s\n' "$listed" "$expected" >&2
  exit 1
fi
# The README: CR LF throughout, the Windows steps first, none of the Debian
# quick start.
readme=$(mktemp -d)
trap 'rm -rf "$readme"' EXIT
(cd "$readme" && cmake -E tar xf "$zip")
text="$readme/$name/README.txt"
if grep -q $'[^\r]$' "$text" || grep -q $'^$' "$text" || [ "$(tail -c 2 "$text" | od -An -c | tr -d ' ')" != '\r\n' ]; then
  echo "README.txt has a line that does not end in CR LF" >&2
  exit 1
fi
[ "$(head -n 1 "$text")" = $'velmorak for Windows\r' ] || { echo "README.txt does not begin with the Windows steps" >&2; exit 1; }
grep -q 'C:\\velmorak> velmorak calendar.csv tasks.csv E:\\_DAT\\APPT.ADB E:\\NEW.ADB' "$text" ||
  { echo "README.txt lacks the Windows command line" >&2; exit 1; }
if grep -q -e 'apt-get' -e 'Debian 12' -e 'cmake -S' "$text"; then
  echo "README.txt holds the Linux quick start" >&2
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
echo "$zip: both programs and README.txt (CR LF, Windows steps first); no DLL beyond Windows"
