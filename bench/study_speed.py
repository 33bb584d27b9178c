#!/usr/bin/env python3
"""Link study speed: simulated station-hours per CPU second on virtual time.

Runs `linkchk study` (the --bin program) with 2, 10 and 50 stations at 10 %
loss, each station typing test messages at exponential gaps of mean 30 s,
for one simulated hour (ten minutes with --quick); the CPU of the whole
process (its user and system time, from the kernel's accounting of children),
the best of two runs. Then the sweep of 2, 5, 10, 20 and 50 stations on two
cores (the first two this process may run on, by taskset where there is
taskset): its wall time. The budgets: 100 station-hours per CPU second, and
the sweep in under 30 s on two cores.
"""

import os
import resource
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402

PER_CPU_BUDGET = 100.0  # station-hours per CPU second
SWEEP_BUDGET = 30.0  # seconds of wall time on two cores


def study(args, stations, seconds, cores=None):
    """CPU (user, system) and wall seconds of one study."""
    argv = [args.bin, "study", "--stations", stations, "--loss", "10", "--messages", "120",
            "--gap", "30", "--duration", str(seconds)]
    if cores and shutil.which("taskset"):
        argv = ["taskset", "-c", cores] + argv
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime, wall


def run(args):
    seconds = 600 if args.quick else 3600
    rows = []
    for stations in (2, 10, 50):
        user, system, wall = min(study(args, str(stations), seconds) for _ in range(2))
        cpu = user + system
        per_cpu = stations * seconds / 3600 / max(cpu, 1e-6)
        b.log(f"{stations} stations, {seconds} simulated s: user {user:.2f} s, "
              f"system {system:.2f} s, wall {wall:.2f} s")
        rows.append(b.Row(f"link study, {stations} stations ({seconds // 60} simulated min)",
                          f"{per_cpu:.0f} station-h per CPU s (system {system:.2f} s)", "-",
                          f">= {PER_CPU_BUDGET:.0f} station-h per CPU s",
                          per_cpu >= PER_CPU_BUDGET))
    # Two of the cores the bench was given, so that a pinned run stays on its own.
    two = ",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:2])
    user, system, wall = study(args, "2,5,10,20,50", seconds, cores=two)
    b.log(f"sweep 2-50 stations on 2 cores: user {user:.2f} s, system {system:.2f} s, "
          f"wall {wall:.2f} s")
    rows.append(b.Row(f"link study, sweep of 2-50 stations on 2 cores ({seconds // 60} min each)",
                      f"{wall:.1f} s wall, {user + system:.1f} s CPU", "-",
                      f"< {SWEEP_BUDGET:.0f} s wall" if seconds == 3600 else "-",
                      wall < SWEEP_BUDGET if seconds == 3600 else None))
    return rows


if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
