#!/usr/bin/env python3
"""Memory and time of `linkchk report` for long logs: 1, 2 and 5 M lines of a
long run (bench/make_log.py) and 5 M junk lines, each read once into a page.

  bench/report_memory.py [--bin build-test/linkchk] [--lines 1,2,5] [--keep DIR]

Prints one row a log: its lines and MiB, the peak resident memory of the
report and its wall and CPU time, and microseconds a line (linear when that
stays flat). Exits 1 when a log takes 100 MB or more.
"""

import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True
import make_log  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUDGET_MB = 100


def measure(binary, log, *extra):
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1)
        os.execv(binary, [binary, "report", log, "-o", os.devnull, *extra])
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{binary} report {log} failed: status {status}")
    return usage.ru_maxrss / 1024.0, wall, usage.ru_utime + usage.ru_stime


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--bin", default=os.path.join(ROOT, "build-test", "linkchk"))
    p.add_argument("--lines", default="1,2,5", help="millions of lines, comma-separated")
    p.add_argument("--keep", help="make the logs in DIR and leave them there")
    a = p.parse_args()
    work = a.keep or tempfile.mkdtemp(prefix="linkchk-report-")
    os.makedirs(work, exist_ok=True)
    cases = [(f"run {m} M", int(float(m) * 1e6), False) for m in a.lines.split(",")]
    cases.append((f"junk {a.lines.split(',')[-1]} M", cases[-1][1], True))
    print(f"{'log':<10} {'lines':>9} {'MiB':>7} {'peak MB':>8} {'wall s':>7} {'cpu s':>6} "
          f"{'us/line':>8}")
    worst = 0.0
    try:
        for name, lines, junk in cases:
            log = os.path.join(work, name.replace(" ", "-") + ".log")
            if not os.path.exists(log):
                make_log.write_log(log, lines, junk=junk)
            peak, wall, cpu = measure(a.bin, log)
            worst = max(worst, peak)
            size = os.path.getsize(log) / 2**20
            print(f"{name:<10} {lines:>9} {size:>7.1f} {peak:>8.1f} {wall:>7.2f} {cpu:>6.2f} "
                  f"{cpu / lines * 1e6:>8.3f}", flush=True)
    finally:
        if not a.keep:
            for f in os.listdir(work):
                os.unlink(os.path.join(work, f))
            os.rmdir(work)
    return 1 if worst >= BUDGET_MB else 0


if __name__ == "__main__":
    sys.exit(main())
