#!/usr/bin/env python3
"""Key to echo: from a key written into the terminal to its cell update.

The harness is the terminal. For a printable key the clock stops when the
bytes that put its glyph into the cell under the cursor have arrived; for a
backspace when the cell left of the cursor is blank again and the cursor
stands on it. Keys come in runs of printable characters undone by as many
backspaces, so the transmit window never fills and nothing is sent. LINKCHK
on a pty line (--ignore-dsr) and on the simulator; picocom with --echo on a
pty line, printable keys only (its echo of a backspace changes no cell).
The pty's own echo, with no program in between, is timed the same way and
printed as the floor of every figure.
"""

import os
import random
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402

BUDGET_MS = 2.0
GLYPHS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


def time_key(program, key, condition):
    program.drain(0.003 + random.random() * 0.005)
    start = time.perf_counter_ns()
    program.write(key)
    return (program.wait_for(condition, 2.0, f"the echo of {key!r}") - start) / 1e6


def printable(program, glyph):
    row, column = program.screen.cursor()
    if program.screen.wrap_pending:  # picocom at the end of a row: the glyph starts the next
        row, column = min(row + 1, program.screen.rows), 1
    return time_key(program, glyph.encode(),
                    lambda s: s.cell(row, column) == glyph)


def backspace(program):
    row, column = program.screen.cursor()
    return time_key(program, b.BACKSPACE,
                    lambda s: s.cursor() == (row, column - 1) and s.cell(row, column - 1) == " ")


def linkchk_keys(program, count):
    times = []
    rng = random.Random(1)
    while len(times) < count:
        run = rng.randint(1, 20)
        for i in range(run):
            times.append(printable(program, GLYPHS[rng.randrange(len(GLYPHS))]))
        for i in range(run):
            times.append(backspace(program))
    return times


def picocom_keys(program, count):
    rng = random.Random(1)
    return [printable(program, GLYPHS[rng.randrange(len(GLYPHS))]) for _ in range(count)]


def kernel_echo(count):
    """The floor of every figure here: the pty's own echo of a key (no program
    runs, the kernel answers) as the harness times it."""
    program = b.OnPty(["sleep", "60"])
    try:
        return [printable(program, GLYPHS[i % len(GLYPHS)]) for i in range(count)]
    finally:
        program.stop()


def run(args):
    count = 200 if args.quick else 600
    results = {}
    with b.pty_pair() as (near, far):
        far_fd = b.open_far_end(far)
        program = b.start_linkchk(b.linkchk_on_pty(args, near))
        results["pty"] = linkchk_keys(program, count)
        program.stop(b.ESCAPE)
        if b.have_picocom():
            program = b.start_picocom(b.picocom_on(near, "--echo"))
            results["picocom"] = picocom_keys(program, count // 2)
            program.stop()
        os.close(far_fd)
    with b.sim_dir() as directory:
        program = b.start_linkchk(b.linkchk_sim(args), {"LINKCHK_SIM_DIR": directory})
        results["sim"] = linkchk_keys(program, count)
        program.stop(b.ESCAPE)
    results["kernel echo (harness floor)"] = kernel_echo(count // 2)
    for name, times in results.items():
        b.log(f"key to echo, {name}: {len(times)} keys, median / p99 {b.latency_summary(times)}, "
              f"max {max(times):.3f} ms")

    picocom = b.latency_summary(results["picocom"]) if "picocom" in results else "-"
    rows = []
    for name, label in (("pty", "pty line"), ("sim", "--sim")):
        times = results[name]
        rows.append(b.Row(f"key to echo, {label}, median / p99 ({len(times)} keys)",
                          b.latency_summary(times), picocom if name == "pty" else "-",
                          f"median < {BUDGET_MS} ms", b.median(times) < BUDGET_MS))
    return rows


if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
