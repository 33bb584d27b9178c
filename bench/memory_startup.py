#!/usr/bin/env python3
"""Resident memory, and the time from start to the first full screen.

Start: from just before the program is spawned until the bytes that complete
its first screen (for LINKCHK the main screen down to the key legend, for
picocom its "Terminal ready") have reached the terminal; the median of several
starts. Memory: the resident set (VmRSS) a second after the first screen, and
its peak (VmHWM), of LINKCHK on a pty line, on the simulator, and on the
simulator with the echo peer running in the same process; picocom's beside.
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402

BUDGET_MB = 8.0


def sample(make, starts, ready):
    """Median start time over `starts` runs, and memory of the last one."""
    times = []
    for i in range(starts):
        program = make()
        times.append((ready(program) - program.started_ns) / 1e6)
        if i == starts - 1:
            program.drain(0.1)
            time.sleep(1.0)
            rss, hwm = (b.status_kb(program.pid, k) for k in ("VmRSS", "VmHWM"))
        program.stop(b.ESCAPE if "linkchk" in program.process.args[0] else None)
    return b.median(times), rss / 1024, hwm / 1024


def run(args):
    starts = 3 if args.quick else 10
    linkchk_ready = lambda p: p.wait_for(b.main_screen_drawn, 10, "the main screen")
    picocom_ready = lambda p: p.wait_for(lambda s: "Terminal ready" in s.joined(1, b.ROWS), 10,
                                         "picocom's banner")
    results = {}
    with b.pty_pair() as (near, far):
        far_fd = b.open_far_end(far)
        results["pty"] = sample(lambda: b.OnPty(b.linkchk_on_pty(args, near)), starts,
                                linkchk_ready)
        if b.have_picocom():
            results["picocom"] = sample(lambda: b.OnPty(b.picocom_on(near)), starts, picocom_ready)
        os.close(far_fd)
    with b.sim_dir() as directory:
        env = {"LINKCHK_SIM_DIR": directory}
        results["sim"] = sample(lambda: b.OnPty(b.linkchk_sim(args), env), starts, linkchk_ready)
        results["peer"] = sample(lambda: b.OnPty(b.linkchk_sim(args, "--peer", "echo"), env),
                                 starts, linkchk_ready)
    for name, (ms, rss, hwm) in results.items():
        b.log(f"{name}: first full screen after {ms:.1f} ms (median of {starts}); "
              f"RSS {rss:.2f} MB, peak {hwm:.2f} MB")

    picocom = results.get("picocom")
    memory = lambda r: f"{r[1]:.2f} MB (peak {r[2]:.2f})"
    rows = []
    for name, label in (("pty", "pty line"), ("sim", "--sim"), ("peer", "--sim --peer echo")):
        r = results[name]
        rows.append(b.Row(f"resident memory, {label}", memory(r),
                          memory(picocom) if picocom and name == "pty" else "-",
                          f"< {BUDGET_MB:.0f} MB", r[2] < BUDGET_MB))
    rows.append(b.Row(f"start to first full screen, pty line (median of {starts})",
                      f"{results['pty'][0]:.1f} ms",
                      f"{picocom[0]:.1f} ms" if picocom else "-"))
    rows.append(b.Row(f"start to first full screen, --sim (median of {starts})",
                      f"{results['sim'][0]:.1f} ms"))
    return rows


if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
