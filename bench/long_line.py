#!/usr/bin/env python3
"""One iCalendar event whose description is a single line of 8 MB, as a
calendar program that does not fold its lines writes a long note.

    python3 bench/long_line.py [--runs N] [--no-build]

Builds velmorak as bench/run.py does (Release, in build-bench/), writes the
file once (build-bench/data/long-line/long.ics, the same bytes every time:
one VEVENT, its DESCRIPTION 8 MiB of repeated words on one physical line)
and runs velmorak on it, alternating run by run with `wc -l` over the same
file as the floor of reading it: one warm-up run each, then N timed runs
each (default 5), medians reported, and the peak memory of one more run
under GNU time. The cost must grow with the line, not with its square: the
target is well under a second.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (bench/run.py: the build, the timed runs)

LINE_BYTES = 8 << 20
TARGET_SECONDS = 1.0


def make(path):
    words = b"minutes of the meeting, "
    text = (words * (LINE_BYTES // len(words) + 1))[:LINE_BYTES]
    with open(path, "wb") as f:
        f.write(b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//velmorak bench//EN\r\n"
                b"BEGIN:VEVENT\r\nUID:long-line\r\nDTSTART:20260702T090000\r\n"
                b"DTEND:20260702T100000\r\nSUMMARY:Minutes\r\nDESCRIPTION:" + text +
                b"\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--no-build", action="store_true")
    a = p.parse_args()
    tools = run.build(not a.no_build)
    d = os.path.join(run.BUILD, "data", "long-line")
    run.fresh(d, lambda: make(os.path.join(d, "long.ics")))
    env = {"TZ": run.ZONE, "LC_ALL": "C", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    velmorak = run.Job("long-line", [tools["velmorak"], "long.ics", "OUT.ADB"], d, env, "OUT.ADB")
    floor = run.Job("long-line-wc", ["/usr/bin/wc", "-l", "long.ics"], d, env)
    run.alternate([velmorak, floor], max(a.runs, 1))
    with open(velmorak.err, "rb") as f:
        messages = f.read().decode("latin-1")
    print(f"one line of {LINE_BYTES} bytes: velmorak {velmorak.median:.3f} s (fastest {min(velmorak.times):.3f} s), "
          f"peak {velmorak.rss / 1024:.0f} MB; wc -l {floor.median:.3f} s")
    print(messages, end="")
    ok = velmorak.median < TARGET_SECONDS
    print(f"target: under {TARGET_SECONDS:.0f} s: {'met' if ok else 'missed'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
