#!/usr/bin/env bash
# Checks the layout of the sources against .clang-format where clang-format
# 14 is installed, then builds and runs every test: the plain build's suite,
# a Release build of the programs with warnings as errors, the suite of a
# build without libical (which refuses iCalendar inputs), the same suite
# built with AddressSanitizer and UndefinedBehaviorSanitizer, and, where
# clang with libFuzzer is installed, a bounded run of each fuzz target from
# its seed corpus. Any failure, warning of the Release build, sanitizer report or fuzz
# finding fails the script.
#
# Settings (environment): BUILD_DIR, RELEASE_BUILD_DIR, NO_ICAL_BUILD_DIR,
# ASAN_BUILD_DIR, FUZZ_BUILD_DIR (default build, build-release,
# build-noical, build-asan, build-fuzz);
# FUZZ_SECONDS per target (default 60);
# VELMORAK_REQUIRE_FUZZ=1 makes a missing clang or libFuzzer an error
# instead of a skipped step. WIN_BUILD_DIR (default build-win) is the
# cross build of the Windows programs, whose end-to-end tests run under
# wine64; VELMORAK_REQUIRE_WINE=1 makes a missing mingw-w64 or wine64 an
# error there.
set -euo pipefail
cd "$(dirname "$0")"
plain=${BUILD_DIR:-build}
asan=${ASAN_BUILD_DIR:-build-asan}
release=${RELEASE_BUILD_DIR:-build-release}
noical=${NO_ICAL_BUILD_DIR:-build-noical}
tsan=${TSAN_BUILD_DIR:-build-tsan}
fuzz=${FUZZ_BUILD_DIR:-build-fuzz}
fuzz_seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc 2>/dev/null || echo 4)

step() { printf '\n== %s\n' "$*"; }

# On a fresh machine, install what the suite needs first (as root, through
# apt-get); otherwise the steps whose tools are missing say so and are skipped.
if ! scripts/install-deps.sh --check; then
  if [ "$(id -u)" = 0 ] && command -v apt-get > /dev/null; then
    step "installing what the tests need (scripts/install-deps.sh)"
    scripts/install-deps.sh
  else
    echo "note: some test tools are missing; run scripts/install-deps.sh as root to install them"
  fi
fi

step "layout of the sources (.clang-format)"
# The layout is clang-format 14's; another version lays some lines out
# otherwise, so the check needs that one.
clang_format=$(command -v clang-format-14 || true)
if [ -z "$clang_format" ] && command -v clang-format > /dev/null && clang-format --version | grep -q 'version 14\.'; then
  clang_format=clang-format
fi
if [ -n "$clang_format" ]; then
  find src tests fuzz bench \( -name '*.cpp' -o -name '*.h' \) -not -path 'tests/fixtures/*' -print0 |
    xargs -0 "$clang_format" --dry-run --Werror
else
  echo "skipped: no clang-format 14 (apt-get install clang-format-14)"
fi

step "plain build and tests ($plain)"
cmake -S . -B "$plain"
cmake --build "$plain" -j"$jobs"
ctest --test-dir "$plain" --output-on-failure -j"$jobs"

step "release build with warnings as errors ($release)"
cmake -S . -B "$release" -DCMAKE_BUILD_TYPE=Release -DVELMORAK_WERROR=ON -DVELMORAK_TESTS=OFF
cmake --build "$release" -j"$jobs"

step "build without iCalendar input and its tests ($noical)"
cmake -S . -B "$noical" -DVELMORAK_ICAL=OFF
cmake --build "$noical" -j"$jobs"
ctest --test-dir "$noical" --output-on-failure -j"$jobs"

step "tests under AddressSanitizer and UndefinedBehaviorSanitizer ($asan)"
cmake -S . -B "$asan" -DVELMORAK_SANITIZE=ON
cmake --build "$asan" -j"$jobs"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
  ctest --test-dir "$asan" --output-on-failure -j"$jobs"

step "threaded parts under ThreadSanitizer ($tsan)"
# The unit tests of what runs on several threads: the parallel reading and
# search, the shared clock and the local-time conversion, the merge.
cmake -S . -B "$tsan" -DVELMORAK_TSAN=ON
cmake --build "$tsan" -j"$jobs" --target unit_tests
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} \
  "$tsan/tests/unit_tests" --gtest_filter='ParallelReading.*:LocalClock.*:LocalSeconds.*:Merge*'

step "fuzz targets, ${fuzz_seconds}s each ($fuzz)"
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$probe/p.cpp"
if command -v clang++ > /dev/null && clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2> /dev/null; then
  cmake -S . -B "$fuzz" -DCMAKE_CXX_COMPILER=clang++ -DVELMORAK_FUZZ=ON -DVELMORAK_TESTS=OFF
  cmake --build "$fuzz" -j"$jobs"
  fuzz/run.sh -b "$fuzz" -t "$fuzz_seconds"
elif [ "${VELMORAK_REQUIRE_FUZZ:-0}" = 1 ]; then
  echo "clang++ with libFuzzer is needed for the fuzz targets (apt-get install clang libclang-rt-14-dev)" >&2
  exit 1
else
  echo "skipped: no clang++ with libFuzzer (apt-get install clang libclang-rt-14-dev)"
fi

step "Windows build and its end-to-end tests under wine (${WIN_BUILD_DIR:-build-win})"
win=${WIN_BUILD_DIR:-build-win}
if command -v x86_64-w64-mingw32-g++ > /dev/null && { command -v wine64 > /dev/null || [ -x /usr/lib/wine/wine64 ]; }; then
  cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVELMORAK_TESTS=OFF
  cmake --build "$win" -j"$jobs" --target package
  tests/wine/check_package.sh "$win"
  tests/wine/run.sh -b "$plain" -w "$win"
elif [ "${VELMORAK_REQUIRE_WINE:-0}" = 1 ]; then
  echo "g++-mingw-w64-x86-64 and wine64 are needed for the Windows build and its tests" >&2
  exit 1
else
  echo "skipped: no mingw-w64 or wine64 (apt-get install g++-mingw-w64-x86-64 wine64)"
fi

step "all tests passed"
