#!/usr/bin/env python3
"""Benchmark of velmorak on synthetic Outlook exports, appointment books and
iCalendar files, each beside the floor it is measured against.

    python3 bench/run.py [--runs N] [--sizes 10000,100000,1000000[,5000000]]
                         [--record] [--no-build] [--only sizes,random,one,ics]

Builds velmorak (Release, in build-bench/) and the tools of bench/: the
input generators (gen_inputs.cpp, gen_ics.cpp), the bare field splitter
(split_fields.cpp) and the libical reference (ics_reference.cpp). It makes
the inputs once (build-bench/data/, the same bytes every time) and then
measures, each program alternating run by run with its reference so that
both see the same load:

- the re-sync of each size (CSV rows) against the field splitter over the
  same files, and against `wc -l`;
- a million rows (or the largest size) with the export rows in random
  order, against the same rows sorted;
- a one-row run against /bin/true;
- 10,000 iCalendar events, 2,000 of them repeating, against libical parsing
  the file and expanding every rule over the same window.

It prints the figures, then each target with its figure, its reference and
"met" or "missed", then the SHA-256 of each output book and of everything
each run printed (standard output, a NUL byte, standard error), compared with
bench/expected.txt: "same" says they did not change by one byte. --record
rewrites that file.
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
BENCH = os.path.join(ROOT, "bench")
BUILD = os.path.join(ROOT, "build-bench")
EXPECTED = os.path.join(BENCH, "expected.txt")
# Every run in the same zone, one with daylight-saving changes, so that the
# local-time conversion does the work it does for most users.
ZONE = "America/New_York"
# The iCalendar run's "today", fixed with libfaketime: its window of
# repeating events is then the same on every day the benchmark runs.
ICS_TODAY = "2026-07-01"
ICS_EVENTS = 10000
FAKETIME_LIBS = ["/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                 "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                 "/usr/lib/faketime/libfaketime.so.1"]


def sh(cmd, **kw):
    subprocess.run(cmd, check=True, **kw)


def tool(name, extra=()):
    """Builds bench/NAME.cpp into build-bench/NAME when it is out of date."""
    exe = os.path.join(BUILD, name)
    src = os.path.join(BENCH, name + ".cpp")
    common = os.path.join(BENCH, "gen_common.h")
    if not os.path.exists(exe) or os.path.getmtime(exe) < max(os.path.getmtime(src), os.path.getmtime(common)):
        sh(["g++", "-O2", "-std=c++20", "-I", os.path.join(ROOT, "src"), src, "-o", exe] + list(extra))
    return exe


def build(rebuild=True):
    if rebuild:
        sh(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release"],
           stdout=subprocess.DEVNULL)
        log = os.path.join(BUILD, "build.log")
        with open(log, "wb") as f:
            r = subprocess.run(["cmake", "--build", BUILD, "-j6", "--target", "velmorak"],
                               stdout=f, stderr=subprocess.STDOUT)
        if r.returncode:
            sys.exit(f"the build failed, see {log}")
    tools = {
        "velmorak": os.path.join(BUILD, "velmorak"),
        "gen_inputs": tool("gen_inputs"),
        "gen_ics": tool("gen_ics"),
        "split_fields": tool("split_fields"),
    }
    try:
        libical = subprocess.run(["pkg-config", "--cflags", "--libs", "libical"], check=True,
                                 capture_output=True, text=True).stdout.split()
        tools["ics_reference"] = tool("ics_reference", libical)
    except (OSError, subprocess.CalledProcessError):
        tools["ics_reference"] = None
    return tools


def fresh(d, maker, made_by=None):
    """Makes the inputs in d with maker() unless a stamp newer than the
    generator made_by says they are there."""
    stamp = os.path.join(d, "done")
    if not os.path.exists(stamp) or (made_by and os.path.getmtime(stamp) < os.path.getmtime(made_by)):
        os.makedirs(d, exist_ok=True)
        for f in glob.glob(os.path.join(d, "*")):
            os.remove(f)
        maker()
        open(stamp, "w").close()


def csv_inputs(gen, rows, random_order=False):
    d = os.path.join(BUILD, "data", f"{rows}-random" if random_order else str(rows))
    fresh(d, lambda: sh([gen, str(rows), d] + (["--random-order"] if random_order else []),
                        stdout=subprocess.DEVNULL), gen)
    books = sorted(glob.glob(os.path.join(d, "book*.adb")))
    return d, ["calendar.csv", "tasks.csv"] + [os.path.basename(b) for b in books]


ONE_ROW = (b'"Dentist","3/14/2024","9:00:00 AM","3/14/2024","9:30:00 AM","False","True","3/14/2024",'
           b'"8:45:00 AM",,,,,,,,"Dr. Miller\'s practice",,"Normal","False","Normal","2"\r\n')


def one_row_inputs(gen):
    """Outlook's calendar header (as the generator writes it) and one appointment."""
    d = os.path.join(BUILD, "data", "one-row")

    def make():
        sh([gen, "10", d], stdout=subprocess.DEVNULL)
        with open(os.path.join(d, "calendar.csv"), "rb") as f:
            header = f.read().split(b"\r\n", 1)[0]
        for f in glob.glob(os.path.join(d, "*")):
            os.remove(f)
        with open(os.path.join(d, "calendar.csv"), "wb") as f:
            f.write(header + b"\r\n" + ONE_ROW)
    fresh(d, make, gen)
    return d


def ics_inputs(gen):
    d = os.path.join(BUILD, "data", f"ics-{ICS_EVENTS}")
    fresh(d, lambda: sh([gen, str(ICS_EVENTS), os.path.join(d, "events.ics")]), gen)
    return d


def spawn(cmd, cwd, env, out, err):
    """Wall seconds and exit status of one run, and the peak resident
    kilobytes that the system reports for it (see peak_rss)."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               (os.POSIX_SPAWN_OPEN, 2, err, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
    here = os.getcwd()
    os.chdir(cwd)
    try:
        t0 = time.perf_counter()
        pid = os.posix_spawn(cmd[0], cmd, env, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        t = time.perf_counter() - t0
    finally:
        os.chdir(here)
    return t, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


class Job:
    """A command run in a folder, its output and messages kept."""

    def __init__(self, name, cmd, cwd, env, output=None, check=True):
        self.name, self.cmd, self.cwd, self.env = name, cmd, cwd, env
        self.output = output  # the book it writes, relative to cwd
        self.check = check    # a non-zero status ends the benchmark
        self.times, self.rss, self.status = [], 0, None
        self.out = os.path.join(cwd, f".{name}.out")
        self.err = os.path.join(cwd, f".{name}.err")

    def peak_rss(self):
        """Peak resident kilobytes of one more run. A child started from
        this script inherits the script's own peak, however it is started
        (fork or vfork), so the run is started from GNU time instead."""
        rep = os.path.join(self.cwd, f".{self.name}.rss")
        spawn(["/usr/bin/time", "-f", "%M", "-o", rep] + self.cmd, self.cwd, self.env, self.out, self.err)
        with open(rep) as f:
            self.rss = int(f.read().split()[-1])

    def once(self, keep):
        if self.output:
            try:
                os.remove(os.path.join(self.cwd, self.output))
            except FileNotFoundError:
                pass
        t, kb, rc = spawn(self.cmd, self.cwd, self.env, self.out, self.err)
        if self.check and rc != 0:
            sys.exit(f"{self.name} failed (status {rc}), see {self.err}")
        self.status = rc
        if keep:
            self.times.append(t)

    @property
    def median(self):
        return statistics.median(self.times)

    def checksums(self):
        path = os.path.join(self.cwd, self.output) if self.output else None
        book = sha256_file(path) if path and os.path.exists(path) else "none"
        with open(self.out, "rb") as o, open(self.err, "rb") as e:
            printed, messages = o.read(), e.read()
        return book, hashlib.sha256(printed + b"\0" + messages).hexdigest(), messages


def alternate(jobs, runs):
    """One warm-up run of each (not counted), then runs rounds of all."""
    for j in jobs:
        j.once(False)
    for _ in range(runs):
        for j in jobs:
            j.once(True)
    jobs[0].peak_rss()


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def env_for_runs():
    return dict(os.environ, TZ=ZONE, LC_ALL="C")


def velmorak_job(tools, name, d, files, env):
    return Job(name, [tools["velmorak"]] + files + ["NEW.ADB"], d, env, output="NEW.ADB")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--sizes", default="10000,100000,1000000")
    ap.add_argument("--only", default="sizes,random,one,ics")
    ap.add_argument("--record", action="store_true", help="rewrite bench/expected.txt")
    ap.add_argument("--no-build", action="store_true", help="time build-bench/velmorak as it is")
    args = ap.parse_args()
    if args.runs < 5:
        sys.exit("--runs: medians of at least 5 runs")
    sizes = [int(s) for s in args.sizes.split(",")]
    parts = set(args.only.split(","))

    tools = build(not args.no_build)
    expected = {}
    if os.path.exists(EXPECTED):
        for line in open(EXPECTED):
            if line.strip() and not line.startswith("#"):
                key, out, msg = line.split()
                expected[key] = (out, msg)
    env = env_for_runs()
    load_before = os.getloadavg()[0]
    sums = {}      # key -> (book, messages) checksums
    targets = []   # (target, figure, reference, met)

    # The re-sync at each size, beside the splitter over the same files
    # (and over the exports alone) and `wc -l`.
    results = []
    if "sizes" in parts:
        for rows in sizes:
            d, files = csv_inputs(tools["gen_inputs"], rows)
            size = sum(os.path.getsize(os.path.join(d, f)) for f in files)
            v = velmorak_job(tools, "velmorak", d, files, env)
            split = Job("split", [tools["split_fields"]] + files, d, env)
            split_csv = Job("split-csv", [tools["split_fields"]] + files[:2], d, env)
            wc = Job("wc", ["/usr/bin/wc", "-l"] + files, d, env)
            alternate([v, split, split_csv, wc], args.runs)
            book, msg, messages = v.checksums()
            sums[str(rows)] = (book, msg)
            results.append(dict(rows=rows, books=len(files) - 2, bytes=size, time=v.median,
                                fastest=min(v.times), rss=v.rss * 1024, split=split.median,
                                split_csv=split_csv.median, wc=wc.median, book=book,
                                written=messages.rsplit(b"Created ", 1)[-1].split(b" ", 1)[0].decode(),
                                eliminated=messages.count(b"Eliminated duplicate record.\n")))

    # The largest size again with the export rows shuffled, beside the sorted.
    random_result = None
    if "random" in parts:
        rows = 1000000 if 1000000 in sizes else max(sizes)
        d, files = csv_inputs(tools["gen_inputs"], rows)
        rd, rfiles = csv_inputs(tools["gen_inputs"], rows, random_order=True)
        v = velmorak_job(tools, "velmorak", d, files, env)
        r = velmorak_job(tools, "velmorak", rd, rfiles, env)
        alternate([r, v], args.runs)
        sums[f"{rows}-random"] = r.checksums()[:2]
        random_result = (rows, r.median, v.median)
        targets.append((f"{rows:,} rows in random order: at most 1.1 × the sorted export",
                        r.median, v.median, 1.1))

    # A one-row run beside /bin/true: many runs, as each takes milliseconds.
    one_result = None
    if "one" in parts:
        d = one_row_inputs(tools["gen_inputs"])
        v = velmorak_job(tools, "velmorak", d, ["calendar.csv"], env)
        true = Job("true", ["/bin/true"], d, env)
        alternate([v, true], max(args.runs, 201))
        sums["one-row"] = v.checksums()[:2]
        one_result = (v.median, true.median, v.rss * 1024)
        targets.append(("a one-row run: at most 3 × /bin/true", v.median, true.median, 3.0))

    # 10,000 iCalendar events beside libical's parse and expansion.
    ics_result = None
    if "ics" in parts:
        faketime = next((lib for lib in FAKETIME_LIBS if os.path.exists(lib)), None)
        if tools["ics_reference"] is None or faketime is None:
            print("iCalendar: needs libical-dev, pkg-config and libfaketime; left out\n")
        else:
            d = ics_inputs(tools["gen_ics"])
            fenv = dict(env, LD_PRELOAD=faketime, FAKETIME=f"@{ICS_TODAY} 12:00:00")
            # 2,000 events weekly for a year cannot fit one book: the run
            # reads, expands, sorts and matches everything and then refuses
            # to write, with status 1 (see BENCHMARKS.md).
            v = Job("velmorak", [tools["velmorak"], "events.ics", "NEW.ADB"], d, fenv,
                    output="NEW.ADB", check=False)
            ref = Job("reference", [tools["ics_reference"], "events.ics", ICS_TODAY], d, fenv)
            alternate([v, ref], args.runs)
            sums[f"ics-{ICS_EVENTS}"] = v.checksums()[:2]
            with open(ref.out) as f:
                counted = f.read().strip()
            ics_result = (v.median, ref.median, v.rss * 1024, v.status, counted)
            targets.append((f"{ICS_EVENTS:,} iCalendar events: at most 2 × libical's parse and expansion",
                            v.median, ref.median, 2.0))

    load_after = os.getloadavg()[0]
    print(f"TZ={ZONE}, LC_ALL=C; median of {args.runs} runs after one warm-up run, each program"
          f" alternating with its references; inputs in the page cache; MB = 10^6 bytes;"
          f" load average {load_before:.1f} before, {load_after:.1f} after on {os.cpu_count()} processors.\n")

    if results:
        print("| CSV rows | books | input MB | written | eliminated | time s | fastest s | MB/s | peak RSS MB"
              " | RSS / input | splitter s | × splitter | splitter, exports s | `wc -l` s | µs / row | same |")
        print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
        for r in results:
            print(f"| {r['rows']:,} | {r['books']} | {r['bytes'] / 1e6:.1f} | {r['written']} | {r['eliminated']:,}"
                  f" | {r['time']:.3f} | {r['fastest']:.3f} | {r['bytes'] / 1e6 / r['time']:.0f}"
                  f" | {r['rss'] / 1e6:.0f} | {r['rss'] / r['bytes']:.2f} | {r['split']:.3f}"
                  f" | {r['time'] / r['split']:.2f} | {r['split_csv']:.3f} | {r['wc']:.3f}"
                  f" | {r['time'] / r['rows'] * 1e6:.3f} | {same(expected, sums, str(r['rows']))} |")
        print()
    if random_result:
        rows, t, ref = random_result
        print(f"{rows:,} rows in random order: {t:.3f} s, sorted {ref:.3f} s, {t / ref:.2f} ×;"
              f" same: {same(expected, sums, f'{rows}-random')}")
    if one_result:
        t, ref, rss = one_result
        print(f"One-row run: {t * 1e3:.2f} ms, /bin/true {ref * 1e3:.2f} ms, {t / ref:.2f} ×;"
              f" peak RSS {rss / 1e6:.1f} MB; same: {same(expected, sums, 'one-row')}")
    if ics_result:
        t, ref, rss, status, counted = ics_result
        print(f"iCalendar, {ICS_EVENTS:,} events: {t:.3f} s (status {status}), libical reference"
              f" {ref:.3f} s ({counted}), {t / ref:.2f} ×; peak RSS {rss / 1e6:.0f} MB;"
              f" same: {same(expected, sums, f'ics-{ICS_EVENTS}')}")

    # The targets of the re-sync itself.
    by_rows = {r["rows"]: r for r in results}
    if 1000000 in by_rows:
        r = by_rows[1000000]
        targets.insert(0, ("1,000,000 rows: at most 2 × the field splitter over the same files",
                           r["time"], r["split"], 2.0))
        targets.append(("1,000,000 rows: peak memory at most 1.2 × the input bytes",
                        r["rss"] / 1e6, r["bytes"] / 1e6, 1.2))
        if 5000000 in by_rows:
            f = by_rows[5000000]["time"] / 5000000
            targets.append(("time per row at 5,000,000 at most 1.1 × at 1,000,000 (µs)",
                            f * 1e6, r["time"] / 1000000 * 1e6, 1.1))
        else:
            print("Time per row at 5,000,000 rows: not measured (--sizes ...,1000000,5000000)")
    print("\n| target | figure | reference | ratio | |")
    print("|---|---:|---:|---:|---|")
    for name, fig, ref, limit in targets:
        print(f"| {name} | {fig:.4g} | {ref:.4g} | {fig / ref:.2f} | {'met' if fig <= limit * ref else 'missed'} |")

    print("\nChecksums (run, output book, messages):")
    for key, (book, msg) in sums.items():
        print(f"    {key} {book} {msg}")
    if args.record:
        merged = dict(expected)
        merged.update(sums)
        with open(EXPECTED, "w") as f:
            f.write("# run, SHA-256 of the output book (none: no book written), SHA-256 of stdout,"
                    " a NUL byte, stderr\n")
            for key in sorted(merged, key=order_key):
                f.write(f"{key} {merged[key][0]} {merged[key][1]}\n")
    elif any(same(expected, sums, k) == "**NO**" for k in sums):
        sys.exit("the output differs from bench/expected.txt")


def order_key(key):
    head = key.split("-")[0]
    return (0, int(head), key) if head.isdigit() else (1, 0, key)


def same(expected, sums, key):
    exp = expected.get(key)
    if exp is None:
        return "—"
    return "yes" if exp == sums[key] else "**NO**"


if __name__ == "__main__":
    main()
