#!/usr/bin/env python3
"""Benchmark of velmorak on synthetic Outlook exports and appointment books.

    python3 bench/run.py [--runs N] [--sizes 10000,100000,1000000] [--record]

Builds velmorak (Release, in build-bench/) and the input generator, makes the
inputs of each size once (build-bench/data/ROWS/, the same bytes every time),
then for each size runs velmorak and `wc -l` over the same files several
times and prints a markdown table: the median wall time, the throughput over
all input bytes, the peak resident memory, the ratio to `wc -l`, and the
SHA-256 of the output book and of everything the run printed.

The checksums are compared with bench/expected.txt, which holds those of the
program before any speed work: a change that makes velmorak faster must not
change one byte of what it writes or prints. --record rewrites that file.
"""

import argparse
import glob
import hashlib
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
EXPECTED = os.path.join(ROOT, "bench", "expected.txt")
# Every run in the same zone, one with daylight-saving changes, so that the
# local-time conversion does the work it does for most users.
ZONE = "America/New_York"


def sh(cmd, **kw):
    subprocess.run(cmd, check=True, **kw)


def build(rebuild=True):
    if rebuild:
        sh(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release"],
           stdout=subprocess.DEVNULL)
        sh(["cmake", "--build", BUILD, "-j8", "--target", "velmorak"], stdout=subprocess.DEVNULL)
    gen = os.path.join(BUILD, "gen_inputs")
    src = os.path.join(ROOT, "bench", "gen_inputs.cpp")
    if not os.path.exists(gen) or os.path.getmtime(gen) < os.path.getmtime(src):
        sh(["g++", "-O2", "-std=c++20", "-I", os.path.join(ROOT, "src"), src, "-o", gen])
    return os.path.join(BUILD, "velmorak"), gen


def inputs(gen, rows):
    d = os.path.join(BUILD, "data", str(rows))
    stamp = os.path.join(d, "done")
    if not os.path.exists(stamp) or os.path.getmtime(stamp) < os.path.getmtime(gen):
        os.makedirs(d, exist_ok=True)
        for f in glob.glob(os.path.join(d, "*")):
            os.remove(f)
        sh([gen, str(rows), d], stdout=subprocess.DEVNULL)
        open(stamp, "w").close()
    books = sorted(glob.glob(os.path.join(d, "book*.adb")))
    return d, [os.path.join(d, "calendar.csv"), os.path.join(d, "tasks.csv")] + books


def timed(cmd, env, stdout, stderr, cwd):
    """Wall seconds and peak resident kilobytes of one run of cmd."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, env=env, stdout=stdout, stderr=stderr, cwd=cwd)
    _, status, usage = os.wait4(p.pid, 0)
    t = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    return t, usage.ru_maxrss, p.returncode


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def measure(prog, rows, d, files, runs):
    env = dict(os.environ, TZ=ZONE, LC_ALL="C")
    out = os.path.join(d, "NEW.ADB")
    log = os.path.join(d, "messages.txt")
    size = sum(os.path.getsize(f) for f in files)
    # Names relative to the input folder, so that the progress lines (and
    # their checksum) do not depend on where the checkout is.
    names = [os.path.basename(f) for f in files]

    # The first run of each warms the page cache and is not counted.
    times, rss = [], 0
    for k in range(runs + 1):
        with open(log + ".out", "wb") as o, open(log, "wb") as e:
            t, kb, rc = timed([prog] + names + ["NEW.ADB"], env, o, e, d)
        if rc != 0:
            sys.exit(f"velmorak failed on {rows} rows (status {rc}), see {log}")
        if k:
            times.append(t)
            rss = max(rss, kb)
    wc = []
    for k in range(runs + 1):
        t, _, _ = timed(["wc", "-l"] + names, env, subprocess.DEVNULL, subprocess.DEVNULL, d)
        if k:
            wc.append(t)

    with open(log, "rb") as f:
        messages = f.read()
    with open(log + ".out", "rb") as f:
        printed = f.read()
    return {
        "rows": rows,
        "books": len(files) - 2,
        "bytes": size,
        "time": statistics.median(times),
        "fastest": min(times),
        "wc": statistics.median(wc),
        "rss": rss * 1024,
        "out": sha256(out),
        "msg": hashlib.sha256(printed + b"\0" + messages).hexdigest(),
        "written": messages.rsplit(b"Created ", 1)[-1].split(b" ", 1)[0].decode(),
        "eliminated": messages.count(b"Eliminated duplicate record.\n"),
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--sizes", default="10000,100000,1000000")
    ap.add_argument("--record", action="store_true", help="rewrite bench/expected.txt")
    ap.add_argument("--no-build", action="store_true", help="time build-bench/velmorak as it is")
    args = ap.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]

    prog, gen = build(not args.no_build)
    expected = {}
    if os.path.exists(EXPECTED):
        for line in open(EXPECTED):
            if line.strip() and not line.startswith("#"):
                rows, out, msg = line.split()
                expected[int(rows)] = (out, msg)

    load_before = os.getloadavg()[0]
    results = []
    for rows in sizes:
        d, files = inputs(gen, rows)
        results.append(measure(prog, rows, d, files, args.runs))

    print(f"TZ={ZONE}, median of {args.runs} runs after one warm-up run, inputs in the page cache;"
          f" MB = 10^6 bytes; load average {load_before:.1f} before, {os.getloadavg()[0]:.1f} after"
          f" on {os.cpu_count()} processors.\n")
    print("| CSV rows | books | input MB | written | eliminated | time s | fastest s | MB/s | peak RSS MB"
          " | RSS / input | `wc -l` s | × `wc -l` | µs / row | output SHA-256 | same |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|")
    per_row = {}
    bad = False
    for r in results:
        per_row[r["rows"]] = r["time"] / r["rows"]
        exp = expected.get(r["rows"])
        same = "—" if exp is None else ("yes" if exp == (r["out"], r["msg"]) else "**NO**")
        bad |= same == "**NO**"
        print(f"| {r['rows']:,} | {r['books']} | {r['bytes'] / 1e6:.1f} | {r['written']} | {r['eliminated']:,}"
              f" | {r['time']:.3f} | {r['fastest']:.3f} | {r['bytes'] / 1e6 / r['time']:.0f} | {r['rss'] / 1e6:.0f}"
              f" | {r['rss'] / r['bytes']:.2f} | {r['wc']:.3f} | {r['time'] / r['wc']:.1f}"
              f" | {r['time'] / r['rows'] * 1e6:.2f} | `{r['out'][:16]}` | {same} |")
    if 100000 in per_row and 1000000 in per_row:
        print(f"\nTime per row at 1,000,000 rows / at 100,000 rows: "
              f"{per_row[1000000] / per_row[100000]:.2f}")
    print("\nChecksums (rows, output book, messages):")
    for r in results:
        print(f"    {r['rows']} {r['out']} {r['msg']}")

    if args.record:
        with open(EXPECTED, "w") as f:
            f.write("# rows, SHA-256 of the output book, SHA-256 of stdout, a NUL byte, stderr\n")
            for r in results:
                f.write(f"{r['rows']} {r['out']} {r['msg']}\n")
    if bad:
        sys.exit("the output differs from bench/expected.txt")


if __name__ == "__main__":
    main()
