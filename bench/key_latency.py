#!/usr/bin/env python3
"""Key to echo: from a key written into the terminal to its cell update.

The harness is the terminal. For a printable key the clock stops when the
bytes that put its glyph into the cell under the cursor have arrived; for a
backspace when the cell left of the cursor is blank again and the cursor
stands on it. Keys come in runs of printable characters undone by as many
backspaces, so the transmit window never fills and nothing is sent. LINKCHK
on a pty line (--ignore-dsr) and on the simulator. picocom as it is used:
without --echo, its key path is the key to the write to the port, timed from
the key written into its terminal to the byte read at the line's far end (its
screen path, the port's echo to the screen, is rx_latency's figure). The ratio
is LINKCHK's key to the end of its screen update against that.
The pty's own echo, with no program in between, is timed the same way and
printed as the floor of every figure.

Like for like: the time from a printable key written into the terminal to
the program's first write to its terminal after it, for LINKCHK (its paint of
the key) and for picocom --echo and tio --local-echo (their echo of it), on
the same pty line, with the far end of the line read so that nothing fills.
"""

import os
import random
import select
import shutil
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


def typing_runs(seed):
    """Runs of 1 to 20 printable glyphs, each to be typed and then undone."""
    rng = random.Random(seed)
    while True:
        run = [GLYPHS[rng.randrange(len(GLYPHS))] for _ in range(rng.randint(1, 20))]
        yield run


def linkchk_keys(program, count):
    times = []
    for run in typing_runs(1):
        if len(times) >= count:
            return times
        times += [printable(program, glyph) for glyph in run]
        times += [backspace(program) for _ in run]


def picocom_key_to_port(program, far_fd, count):
    rng = random.Random(1)
    times = []
    for _ in range(count):
        program.drain(0.003 + rng.random() * 0.005)
        while select.select([far_fd], [], [], 0)[0]:
            os.read(far_fd, 4096)
        key = GLYPHS[rng.randrange(len(GLYPHS))].encode()
        start = time.perf_counter_ns()
        program.write(key)
        if not select.select([far_fd], [], [], 2.0)[0]:
            raise TimeoutError("picocom never wrote the key to the port")
        times.append((time.perf_counter_ns() - start) / 1e6)
        os.read(far_fd, 4096)
    return times


def first_write(program, key):
    """From `key` written to the program's first bytes on its terminal."""
    program.drain(0.003 + random.random() * 0.005)
    start = time.perf_counter_ns()
    program.write(key)
    got = program.read(2.0)
    if got is None:
        raise TimeoutError(f"no output after {key!r}")
    return (got[0] - start) / 1e6


def linkchk_first_writes(program, count):
    """Printable keys only are timed; each run is undone by backspaces."""
    times = []
    for run in typing_runs(2):
        if len(times) >= count:
            return times[:count]
        times += [first_write(program, glyph.encode()) for glyph in run]
        for _ in run:
            first_write(program, b.BACKSPACE)
            program.drain(0.002)


def echo_first_writes(program, far_fd, count):
    rng = random.Random(2)
    times = []
    for _ in range(count):
        while select.select([far_fd], [], [], 0)[0]:
            os.read(far_fd, 4096)
        times.append(first_write(program, GLYPHS[rng.randrange(len(GLYPHS))].encode()))
        program.drain(0.002)
    return times


def start_tio(line):
    program = b.OnPty(["tio", "--local-echo", line])
    program.wait_for(lambda s: "Connected" in s.joined(1, b.ROWS), 10, "tio's banner")
    program.drain(0.1)
    return program


def like_for_like(args, count):
    """Interleaved in rounds, so that the machine's load falls on all alike."""
    results = {}
    rounds = 4
    with b.pty_pair() as (near, far):
        far_fd = b.open_far_end(far)
        for _ in range(rounds):
            program = b.start_linkchk(b.linkchk_on_pty(args, near))
            results.setdefault("LINKCHK", []).extend(linkchk_first_writes(program, count // rounds))
            program.stop(b.ESCAPE)
            if b.have_picocom():
                program = b.start_picocom(b.picocom_on(near, "--echo"))
                results.setdefault("picocom --echo", []).extend(
                    echo_first_writes(program, far_fd, count // rounds))
                program.stop()
            if shutil.which("tio"):
                program = start_tio(near)
                results.setdefault("tio --local-echo", []).extend(
                    echo_first_writes(program, far_fd, count // rounds))
                program.stop(b"\x14q")
        os.close(far_fd)
    return results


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
            program = b.start_picocom(b.picocom_on(near))
            results["picocom"] = picocom_key_to_port(program, far_fd, count // 2)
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

    alike = like_for_like(args, count)
    for name, times in alike.items():
        b.log(f"key to first write, {name}: {len(times)} keys, median / p99 "
              f"{b.latency_summary(times)}, min {min(times):.3f}, max {max(times):.3f} ms")

    picocom = results.get("picocom")
    rows = []
    ours = alike["LINKCHK"]
    theirs = alike.get("picocom --echo")
    row = b.Row(f"key to first write to the terminal, median / p99 ({len(ours)} keys; "
                f"picocom --echo)", b.latency_summary(ours))
    if theirs:
        row.picocom = b.latency_summary(theirs)
        row.ratio = (f"{b.median(ours) / b.median(theirs):.2f} / "
                     f"{b.percentile(ours, 99) / b.percentile(theirs, 99):.2f}")
        row.budget = "ratio <= 1.0, median and p99"
        row.ok = (b.median(ours) <= b.median(theirs) and
                  b.percentile(ours, 99) <= b.percentile(theirs, 99))
    rows.append(row)
    if "tio --local-echo" in alike:
        tio = alike["tio --local-echo"]
        rows.append(b.Row(f"key to first write, tio --local-echo, median / p99 ({len(tio)} keys)",
                          b.latency_summary(tio)))
    for name, label in (("pty", "pty line"), ("sim", "--sim")):
        times = results[name]
        row = b.Row(f"key to screen updated (picocom: to port), {label}, median / p99 "
                    f"({len(times)} keys)", b.latency_summary(times),
                    budget=f"median < {BUDGET_MS} ms", ok=b.median(times) < BUDGET_MS)
        if picocom and name == "pty":
            row.picocom = b.latency_summary(picocom)
            row.ratio = b.ratio(b.median(times), b.median(picocom))
            row.budget += ", ratio <= 2.0"
            row.ok = row.ok and b.median(times) / b.median(picocom) <= 2.0
        rows.append(row)
    return rows


if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
