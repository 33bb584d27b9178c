#!/usr/bin/env python3
"""Simulation speed: simulated minutes per CPU second on virtual time.

Runs bench/linkchk_sim_speed (built with -DLINKCHK_BENCH=ON): two complete
stations in one process, A sending a message every 6 s and B acknowledging
each, for 30 simulated minutes (10 with --quick); the best of three runs. The
budget is the one the simulator was built for: ten simulated minutes in well
under a second, so more than ten simulated minutes per second.
"""

import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402

BUDGET = 10.0  # simulated minutes per second


def run(args):
    program = os.path.join(args.build_dir, "bench", "linkchk_sim_speed")
    if not os.access(program, os.X_OK):
        raise SystemExit(f"no {program}: configure with -DLINKCHK_BENCH=ON and build it")
    minutes = 10 if args.quick else 30
    runs = []
    for _ in range(3):
        line = subprocess.run([program, str(minutes)], capture_output=True, text=True,
                              check=True).stdout
        fields = dict(re.findall(r"(\w+)=([\d.]+)", line))
        runs.append((float(fields["cpu_seconds"]), float(fields["wall_seconds"]),
                     int(fields["transmissions"])))
        b.log(line.strip())
    cpu, wall, transmissions = min(runs)
    per_cpu, per_wall = minutes / cpu, minutes / wall
    b.log(f"{minutes} simulated minutes, {transmissions} transmissions: "
          f"{per_cpu:.0f} per CPU second, {per_wall:.0f} per second of wall time")
    return [b.Row(f"simulation speed, two stations ({minutes} simulated min)",
                  f"{per_cpu:.0f} min per CPU s ({per_wall:.0f} per wall s)", "-",
                  f"> {BUDGET:.0f} min per s", min(per_cpu, per_wall) > BUDGET)]


if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
