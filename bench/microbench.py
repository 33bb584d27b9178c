#!/usr/bin/env python3
"""Micro-benchmarks of the hot paths, summed up for the table.

Runs bench/linkchk_microbench (Google Benchmark, built with
-DLINKCHK_BENCH=ON) and reports: the frame search's cost per received byte
with the receive buffer from empty to nearly at its cap (it must stay flat:
the highest no more than 1.5 times the lowest), and what the presenter
costs per paint when nothing, one row, the scrolled receive window and the
whole screen changed. Each benchmark is repeated five times (once with
--quick) and the median taken. The figures are printed to standard error.
"""

import json
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402

FLAT = 1.5
FILLS = (0, 1024, 2048, 3072, 3800)


def run(args):
    program = os.path.join(args.build_dir, "bench", "linkchk_microbench")
    if not os.access(program, os.X_OK):
        raise SystemExit(f"no {program}: configure with -DLINKCHK_BENCH=ON and build it")
    extra = ["--benchmark_min_time=0.05"] if args.quick else ["--benchmark_repetitions=5"]
    result = subprocess.run([program, "--benchmark_format=json", *extra], capture_output=True,
                            text=True, check=True)
    entries = json.loads(result.stdout)["benchmarks"]
    # With repetitions, the median of each; without, the one run.
    benchmarks = {entry["run_name"]: entry for entry in entries
                  if entry.get("aggregate_name", "median") == "median"}
    for name, entry in benchmarks.items():
        counters = {k: v for k, v in entry.items() if k in ("ns_per_byte", "bytes_per_paint")}
        b.log(f"{name:28} {entry['real_time']:12.1f} {entry['time_unit']} {counters or ''}")

    def per_byte(fill, chunk):
        return benchmarks[f"FrameSearch/{fill}/{chunk}"]["ns_per_byte"] * 1e9  # given in s

    rows = []
    for chunk, label in ((1, "one byte a pass"), (64, "64 bytes a pass")):
        empty, full = per_byte(0, chunk), per_byte(3800, chunk)
        costs = [per_byte(fill, chunk) for fill in FILLS]
        rows.append(b.Row(f"frame search, ns per byte, buffer at 0 / 3800 B ({label})",
                          f"{empty:.1f} / {full:.1f} ns ({min(costs):.1f}..{max(costs):.1f})",
                          "-", f"flat (highest <= {FLAT} x lowest)",
                          max(costs) <= FLAT * min(costs)))

    def paint(name):
        entry = benchmarks[name]
        return f"{entry['real_time'] / 1000:.1f} us, {entry['bytes_per_paint']:.0f} B"

    rows.append(b.Row("presenter per paint: unchanged / one row",
                      f"{paint('PaintUnchanged')} / {paint('PaintOneRow')}"))
    rows.append(b.Row("presenter per paint: window scrolled / full screen",
                      f"{paint('PaintScrolledWindow')} / {paint('PaintFullScreen')}"))
    return rows


if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
