#!/usr/bin/env bash
# Installs, with apt-get, what the whole test suite needs that a fresh Debian
# machine may lack, and generates the locales the date tests read under.
# With --check it only says whether anything is missing (status 1 if so).
set -euo pipefail

# cmake, g++ and GoogleTest build and run the suite; tzdata holds the zones
# the tests pin; libical reads iCalendar inputs; locales and faketime serve
# the date tests; clang and its runtime build the fuzz targets (libFuzzer);
# groff and man check the manual pages; dpkg-dev gives the Debian package its
# dependencies and lintian checks it; mingw-w64 cross-builds the Windows
# programs, whose tests run under wine64.
packages=(cmake g++ make libgtest-dev libgmock-dev tzdata libical-dev pkg-config locales faketime
          clang libclang-rt-14-dev groff-base man-db dpkg-dev lintian g++-mingw-w64-x86-64 wine64)
# Slash dates follow the locale's day and month order: the tests read
# exports under a day-first locale (en_GB) and a month-first one (en_US).
locales=(en_GB en_US)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The time-zone tests need the zone files themselves, not just the package name.
[ -f /usr/share/zoneinfo/America/New_York ] || missing+=(tzdata)
missing_locales=()
for l in "${locales[@]}"; do
  locale -a 2>/dev/null | grep -qi "^$l\.utf-\?8$" || missing_locales+=("$l")
done

if [ "${1:-}" = --check ]; then
  [ ${#missing[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ]
  exit
fi

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
  [ -f /usr/share/zoneinfo/America/New_York ] || apt-get install -y --reinstall tzdata
fi
for l in "${missing_locales[@]}"; do
  localedef -i "$l" -f UTF-8 "$l.UTF-8"
done
