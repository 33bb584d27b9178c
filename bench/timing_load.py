#!/usr/bin/env python3
"""Keying exactness with every core busy: timing.py's two stations while one
CPU hog per core it may run on (a busy loop at normal priority; one for each
core of the CPU set it runs in, as taskset or a container allows) runs
beside them.

120 sends (30 with --quick): 2 messages of five unacknowledged sends and 110
beacons. Every keyed lead and tail must lie within 2 ms of 494.3 and 274.6 ms,
all of them, not 99 %.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402
import timing as t  # noqa: E402


def run(args):
    messages, beacons = (2, 20) if args.quick else (2, 110)
    hogs = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
            for _ in range(len(os.sched_getaffinity(0)))]
    try:
        with b.sim_dir() as directory:
            retry_sends, beacon_sends = t.run_stations(args, directory, messages, beacons)
    finally:
        for hog in hogs:
            hog.kill()
            hog.wait()
    sends = retry_sends + beacon_sends
    leads = [s[1] for s in sends]
    tails = [s[3] for s in sends]
    b.log(f"under load, {len(sends)} sends: leads {t.histogram(leads)}; tails {t.histogram(tails)}")
    rows = []
    for name, values, target in (("lead", leads, t.LEAD_MS), ("tail", tails, t.TAIL_MS)):
        out = t.outside(values, target)
        rows.append(b.Row(f"keyed {name}, a CPU hog per core ({len(values)} sends)",
                          f"{min(values)}..{max(values)} ms ({out} outside)",
                          budget=f"{target:.1f} +- {t.TOLERANCE_MS:.0f} ms, all", ok=out == 0))
    return rows


if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
