#!/usr/bin/env bash
# Runs the end-to-end tests against velmorak.exe and velmorak-dump.exe under
# wine64, with the expectations of the Linux programs: the test binary of a
# Linux build starts the Windows programs in place of its own.
#
#   tests/wine/run.sh -b build -w build-win [-- gtest options]
#
# -b: a Linux build folder with tests/e2e_tests; -w: the cross build folder
# with velmorak.exe and velmorak-dump.exe. wine runs in a prefix of its own
# in a temporary folder, removed at the end.
set -euo pipefail
native=build
windows=build-win
while getopts "b:w:" opt; do
  case $opt in
    b) native=$OPTARG ;;
    w) windows=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
for f in "$wine" "$wineserver" "$native/tests/e2e_tests" "$windows/velmorak.exe" "$windows/velmorak-dump.exe"; do
  [ -x "$f" ] || { echo "missing: $f" >&2; exit 1; }
done

# What cannot run under wine, or differs on Windows by design (TESTING.md
# says why, test by test): another user (nobody), POSIX permission bits and
# symbolic links, process limits on file size and memory, signals, closed
# standard descriptors (wine itself needs them), names that fill a whole
# Windows path, the Linux install and Debian package; iCalendar inputs (no
# libical in the Windows build: WindowsBuild.IcsInputsAreRefused), transliteration (Windows' best
# fit: WindowsBuild.CodePageByWindowsBestFit) and the day and month order
# (the region settings, not LC_TIME: WindowsBuild.SlashDatesFollowTheRegion).
excluded=(
  Driver.OutputThatTheUserMayNotWrite
  Driver.ExistingOutputKeepsItsPermissionBits
  Driver.OutputThroughALinkReplacesTheFileItNames
  Faults.WriteThatFailsHalfWay
  Output.WriteFailureKeepsTheOldBook
  Faults.MemoryExhausted
  Faults.InterruptedWhileReading
  Faults.EverySignalThatEndsARun
  Faults.FileSizeLimitSignal
  Faults.ClosedStandardStreams
  Faults.LongOutputNames
  'Faults.Ics*'
  'Install.*'
  'IcsInput.*'
  Encodings.TransliteratedOrMarked
  SlashDates.FollowTheLocale
)
filter="-$(IFS=:; echo "${excluded[*]}")"

prefix=$(mktemp -d "${TMPDIR:-/tmp}/velmorak-wine-XXXXXX")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$wineserver" -k 2> /dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT

# A server that stays up between the runs, and the prefix made once, with
# its helper processes started here rather than inside the first test.
"$wineserver" -p
"$wine" wineboot --init < /dev/null > /dev/null 2>&1

VELMORAK_EXE_DIR=$(cd "$windows" && pwd) VELMORAK_RUNNER=$wine \
  "$native/tests/e2e_tests" --gtest_filter="$filter" "$@"
