#!/usr/bin/env python3
"""Idle CPU: what the program costs while it waits for keys and bytes.

The program starts, draws its screen and is then left alone for the measuring
window; its CPU time (every thread, from the kernel's run-time counters) over
that window, as a share of one core. LINKCHK on a pty line with --ignore-dsr, on
a pty given modem-control lines with DSR on (the LD_PRELOAD shim built beside
this script: the path of a real serial device, where DSR has no descriptor to
wait on), and on the simulator (whose modem runs a thread of its own); picocom
on a pty line.
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402

BUDGET_PERCENT = 0.2


def idle_share(program, window_s):
    time.sleep(0.5)  # past the first screen
    before = b.cpu_ns(program.pid)
    start = time.monotonic()
    while time.monotonic() - start < window_s:
        program.read(0.5)  # keep the terminal drained; nothing should come
    elapsed = time.monotonic() - start
    used = b.cpu_ns(program.pid) - before
    return 100.0 * used / (elapsed * 1e9)


def run(args):
    window = 3.0 if args.quick else 10.0
    results = {}
    with b.pty_pair() as (near, far):
        far_fd = b.open_far_end(far)
        program = b.start_linkchk(b.linkchk_on_pty(args, near))
        results["pty"] = idle_share(program, window)
        program.stop(b.ESCAPE)
        if b.modem_lines_shim(args):
            program = b.start_linkchk(*b.linkchk_on_device(args, near))
            results["device"] = idle_share(program, window)
            program.stop(b.ESCAPE)
        if b.have_picocom():
            program = b.start_picocom(b.picocom_on(near))
            results["picocom"] = idle_share(program, window)
            program.stop()
        os.close(far_fd)
    with b.sim_dir() as directory:
        program = b.start_linkchk(b.linkchk_sim(args), {"LINKCHK_SIM_DIR": directory})
        results["sim"] = idle_share(program, window)
        program.stop(b.ESCAPE)
    for name, share in results.items():
        b.log(f"idle CPU {name}: {share:.4f} % of a core over {window:.0f} s")

    picocom = f"{results['picocom']:.3f} %" if "picocom" in results else "-"
    rows = []
    for name, label in (("pty", "pty line --ignore-dsr"),
                        ("device", "device with modem lines, DSR on"), ("sim", "--sim")):
        if name in results:
            rows.append(b.Row(f"idle CPU, {label} ({window:.0f} s)", f"{results[name]:.3f} %",
                              picocom if name == "pty" else "-", f"< {BUDGET_PERCENT} %",
                              results[name] < BUDGET_PERCENT))
    return rows

if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
