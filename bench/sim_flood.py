#!/usr/bin/env python3
"""Simulator flood: key echo and the time to end while datagrams pour into the station's socket.

LINKCHK runs with --sim on a pty of ours (the harness is the terminal) as
station FLOODED of a private channel. Flooders (other processes of the same
user, as anyone on the machine could be) send datagrams to its socket as
fast as it takes them, of one kind per run:

  garbage   random bytes that are no air event
  future    well-formed key-ups and runs of bytes of made-up stations, timed
            from an hour to 2^63 ns ahead
  past      the same, timed long before now

Then: the time from a key written to its glyph on the screen (runs of
printable keys undone by backspaces, so nothing is sent), and the time from
Escape to the program's exit. Budget: 50 ms for each.

  sim_flood.py [--bin PATH] [--quick] [--json FILE]
"""

import os
import random
import signal
import socket
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402

BUDGET_MS = 50.0
STATION = "FLOODED"
GLYPHS = "abcdefghijklmnopqrstuvwxyz0123456789"
KINDS = ("garbage", "future", "past")


def event(kind, time_ns, station, payload=b""):
    name = station.encode()
    return (b"LKS2" + bytes([kind]) + struct.pack("<QI", time_ns & (2**64 - 1), 0) +
            bytes([len(name)]) + name + payload)


def flooder(path, kind, seed):
    """Runs in a child: sends until killed."""
    rng = random.Random(seed)
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    datagrams = []
    for i in range(256):
        station = f"X{seed}-{i}"
        now = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        if kind == "garbage":
            datagrams.append(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 200))))
            continue
        if kind == "future":
            at = now + rng.choice([3600 * 10**9, 10**15, 2**62, 2**63 - 1 - rng.randrange(10**9)])
        else:
            at = now - rng.choice([3600 * 10**9, 10**15, 2**62])
        datagrams.append(event(1, at, station))
        datagrams.append(event(2, at + 10**8, station, bytes(rng.randrange(256) for _ in range(4000))))
    while True:
        for d in datagrams:
            try:
                sock.sendto(d, path)
            except OSError:
                time.sleep(0.001)


def start_flooders(path, kind, count):
    pids = []
    for n in range(count):
        pid = os.fork()
        if pid == 0:
            try:
                flooder(path, kind, n + 1)
            finally:
                os._exit(0)
        pids.append(pid)
    return pids


def stop_flooders(pids):
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)


def time_key(program, key, condition, limit_s):
    program.drain(0.003 + random.random() * 0.005)
    start = time.perf_counter_ns()
    program.write(key)
    return (program.wait_for(condition, limit_s, f"the echo of {key!r}") - start) / 1e6


def keys(program, count, limit_s):
    times = []
    rng = random.Random(1)
    while len(times) < count:
        run = rng.randint(1, 10)
        for _ in range(run):
            glyph = GLYPHS[rng.randrange(len(GLYPHS))]
            row, column = program.screen.cursor()
            times.append(time_key(program, glyph.encode(),
                                  lambda s, r=row, c=column, g=glyph: s.cell(r, c) == g, limit_s))
        for _ in range(run):
            row, column = program.screen.cursor()
            times.append(time_key(program, b.BACKSPACE,
                                  lambda s, r=row, c=column: s.cursor() == (r, c - 1)
                                  and s.cell(r, c - 1) == " ", limit_s))
    return times


def time_to_end(program, limit_s):
    start = time.perf_counter_ns()
    program.write(b.ESCAPE)
    try:
        program.process.wait(timeout=limit_s)
    except subprocess.TimeoutExpired:
        return None
    return (time.perf_counter_ns() - start) / 1e6


def run(args):
    count = 20 if args.quick else 100
    flooders = 2
    limit_s = 60.0
    rows = []
    for kind in ("none",) + KINDS:
        with b.sim_dir() as directory:
            argv = b.linkchk_sim(args, "--channel", "flood", "--station", STATION)
            program = b.start_linkchk(argv, {"LINKCHK_SIM_DIR": directory})
            pids = []
            try:
                if kind != "none":
                    pids = start_flooders(os.path.join(directory, "flood", STATION), kind, flooders)
                    time.sleep(2.0)  # let the backlog build
                rss_kb = b.status_kb(program.pid, "VmRSS")
                try:
                    times = keys(program, count, limit_s)
                except TimeoutError:
                    times = [limit_s * 1000]  # no echo at all within the limit
                end_ms = time_to_end(program, limit_s)
            finally:
                stop_flooders(pids)
                program.stop()
        worst = max(times)
        ok = worst < BUDGET_MS and end_ms is not None and end_ms < BUDGET_MS
        end_text = f"{end_ms:.1f} ms" if end_ms is not None else f"> {limit_s:.0f} s"
        b.log(f"flood {kind}: {len(times)} keys, median / p99 {b.latency_summary(times)}, "
              f"max {worst:.1f} ms; Escape to exit {end_text}; RSS {rss_kb} kB after 2 s")
        rows.append(b.Row(f"--sim, flood {kind}: key echo max, Escape to exit",
                          f"{worst:.1f} ms, {end_text}", budget=f"< {BUDGET_MS:.0f} ms each",
                          ok=ok))
    return rows


if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
