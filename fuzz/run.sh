#!/usr/bin/env bash
# Runs the fuzz targets side by side for a given time each, starting from the
# committed seed corpora, and fails when any target finds something.
#
#   fuzz/run.sh [-b BUILD_DIR] [-t SECONDS] [-w WORKERS] [TARGET...]
#
#   -b  build directory configured with -DVELMORAK_FUZZ=ON (default build-fuzz)
#   -t  fuzzing time per target in seconds (default 60)
#   -w  processes per target, libFuzzer's fork mode (default 1)
#   TARGET  csv_fuzz, adb_fuzz, roundtrip_fuzz, ics_fuzz (default: all four;
#           ics_fuzz only where the build reads iCalendar files)
#
# The inputs a run adds go to BUILD_DIR/fuzz-corpus/TARGET, so the committed
# corpus stays as it is; a finding is kept as BUILD_DIR/fuzz-findings/TARGET/
# crash-* (or leak-*, timeout-*, oom-*) and its log as BUILD_DIR/fuzz-TARGET.log.
# Replay one with: BUILD_DIR/fuzz/TARGET FILE
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build=build-fuzz
seconds=60
workers=1
while getopts "b:t:w:" opt; do
  case $opt in
    b) build=$OPTARG ;;
    t) seconds=$OPTARG ;;
    w) workers=$OPTARG ;;
    *) sed -n '4,10p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(csv_fuzz adb_fuzz roundtrip_fuzz)
  [ -x "$build/fuzz/ics_fuzz" ] && targets+=(ics_fuzz)
fi

# Longest input per target: an export, a book or a calendar of a few
# kilobytes reaches every path; the round trip draws its long texts from
# short patterns.
declare -A max_len=([csv_fuzz]=8192 [adb_fuzz]=8192 [roundtrip_fuzz]=4096 [ics_fuzz]=8192)
declare -A dict=([csv_fuzz]="$here/csv.dict" [ics_fuzz]="$here/ics.dict")

pids=()
for t in "${targets[@]}"; do
  bin="$build/fuzz/$t"
  [ -x "$bin" ] || { echo "no $bin: build with -DVELMORAK_FUZZ=ON first" >&2; exit 2; }
  work="$build/fuzz-corpus/$t"
  findings="$build/fuzz-findings/$t"
  mkdir -p "$work" "$findings"
  args=(-max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=10 -rss_limit_mb=2048
        -artifact_prefix="$findings/" -print_final_stats=1)
  [ -n "${dict[$t]:-}" ] && args+=(-dict="${dict[$t]}")
  [ "$workers" -gt 1 ] && args+=(-fork="$workers" -ignore_crashes=0)
  # The first directory takes what the run adds; the seeds are only read.
  seeds=("$here/corpus/$t")
  # The exports and the palmtop book of the test fixtures seed them too.
  fixtures="$here/../tests/fixtures/corpus"
  case $t in
    csv_fuzz) seeds+=("$fixtures/outlook-calendar" "$fixtures/outlook-tasks") ;;
    adb_fuzz) seeds+=("$fixtures/adb") ;;
    ics_fuzz) seeds+=("$fixtures/ics" "$here/../tests/fixtures/ics") ;;
  esac
  "$bin" "${args[@]}" "$work" "${seeds[@]}" > "$build/fuzz-$t.log" 2>&1 &
  pids+=($!)
  echo "fuzzing $t for ${seconds}s (log: $build/fuzz-$t.log)"
done

status=0
for k in "${!targets[@]}"; do
  t=${targets[$k]}
  if wait "${pids[$k]}"; then result=ok; else result=FAILED; status=1; fi
  runs=$( (grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$build/fuzz-$t.log" || true) | awk '{s+=$2} END {print s+0}')
  # Fork mode prints no final statistics; its last status line has the total.
  [ "$runs" != 0 ] || runs=$( (grep -Eo '^#[0-9]+:' "$build/fuzz-$t.log" || true) | tail -n 1 | tr -d '#:')
  printf '%-16s %-7s %12s executions in %ss, corpus %s inputs\n' "$t" "$result" "$runs" "$seconds" \
    "$(find "$build/fuzz-corpus/$t" -type f | wc -l)"
  if [ $result = FAILED ]; then
    ls "$build/fuzz-findings/$t" >&2 || true
    tail -n 40 "$build/fuzz-$t.log" >&2
  fi
done
exit $status
