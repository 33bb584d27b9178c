#!/usr/bin/env python3
"""Received byte to screen: from a byte written into the far end of the line
to its glyph on the terminal.

The line is a socat pty pair; LINKCHK (--ignore-dsr, Unfiltered mode after F4)
or picocom holds the near end, the harness writes one byte at a time into the
far end. The clock stops when the bytes that show the new glyph after the
ones before it have arrived at the terminal: the receive window (rows 2 to 13
for LINKCHK, the whole screen for picocom), read row by row, ends with the
last bytes written. Bytes are letters and digits, so that nothing but a glyph
can appear. Before the timed bytes the window is filled up to its last row in
one write, so that the timed ones include those that scroll it. LINKCHK also
on a pty given modem-control lines with DSR off (the LD_PRELOAD shim built
beside this script): the path of a real serial device during a reception.
"""

import os
import random
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402

BUDGET_MS = 10.0
GLYPHS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
SHOWN = 32  # how many of the last bytes must be seen in order
PREFILL = 11 * 80 - 20  # LINKCHK's receive window holds 11 rows of text


def byte_latencies(program, far_fd, count, rows):
    rng = random.Random(2)
    written = "".join(GLYPHS[rng.randrange(len(GLYPHS))] for _ in range(PREFILL))
    os.write(far_fd, written.encode())
    program.wait_for(lambda s: s.joined(*rows).endswith(written[-SHOWN:]), 5.0, "the first bytes")
    times = []
    for _ in range(count):
        glyph = GLYPHS[rng.randrange(len(GLYPHS))]
        written += glyph
        expected = written[-SHOWN:]
        program.drain(0.003 + rng.random() * 0.005)
        start = time.perf_counter_ns()
        os.write(far_fd, glyph.encode())
        shown = program.wait_for(lambda s: s.joined(*rows).endswith(expected), 2.0,
                                 f"the received {glyph!r}")
        times.append((shown - start) / 1e6)
    return times


def run(args):
    count = 200 if args.quick else 500
    results = {}
    with b.pty_pair() as (near, far):
        far_fd = b.open_far_end(far)
        program = b.start_linkchk(b.linkchk_on_pty(args, near))
        program.write(b.F4)
        program.wait_for(b.status_shows("(No Filter)"), 2.0, "Unfiltered mode")
        results["linkchk"] = byte_latencies(program, far_fd, count, (2, 13))
        program.stop(b.ESCAPE)
        if b.modem_lines_shim(args):
            with b.sim_dir() as directory:  # a private place for the DSR flag
                dsr_off = os.path.join(directory, "dsr-off")
                open(dsr_off, "w").close()
                program = b.start_linkchk(*b.linkchk_on_device(args, near, dsr_off))
                program.write(b.F4)
                program.wait_for(b.status_shows("(No Filter)"), 2.0, "Unfiltered mode")
                results["device"] = byte_latencies(program, far_fd, count, (2, 13))
                program.stop(b.ESCAPE)
        if b.have_picocom():
            program = b.start_picocom(b.picocom_on(near))
            results["picocom"] = byte_latencies(program, far_fd, count, (1, b.ROWS))
            program.stop()
        os.close(far_fd)
    for name, times in results.items():
        b.log(f"received byte to screen, {name}: {len(times)} bytes, median / p99 "
              f"{b.latency_summary(times)}, max {max(times):.3f} ms")

    picocom = b.latency_summary(results["picocom"]) if "picocom" in results else "-"
    rows = []
    for name, label in (("linkchk", "pty line"), ("device", "device, DSR off")):
        if name in results:
            times = results[name]
            rows.append(b.Row(f"received byte to screen, {label}, median / p99 ({len(times)})",
                              b.latency_summary(times), picocom if name == "linkchk" else "-",
                              f"median < {BUDGET_MS:.0f} ms", b.median(times) < BUDGET_MS))
    return rows


if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
