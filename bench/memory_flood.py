#!/usr/bin/env python3
"""Memory after start and after a flood, beside minicom and picocom.

Each program runs on the same pty line (LINKCHK with --ignore-dsr, in
Unfiltered mode so that it shows every byte), with the harness as its
terminal. RSS and PSS from /proc/PID/smaps_rollup once its first screen is
there, and again after 1 MiB of printable bytes written into the far end of
the line as fast as it takes them (a writer thread, the harness reading the
terminal meanwhile). minicom (-o) is the other program that keeps a whole
screen; picocom passes bytes through.

  memory_flood.py [--bin PATH] [--quick] [--json FILE]
"""

import os
import random
import shutil
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402

FLOOD_BYTES = 1 << 20


def rollup(pid):
    found = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            fields = line.split()
            if fields[0] in ("Rss:", "Pss:"):
                found[fields[0][:-1]] = int(fields[1])
    return found


def flood(program, fd, data):
    writer = threading.Thread(
        target=lambda: [os.write(fd, data[i:i + 4096]) for i in range(0, len(data), 4096)])
    writer.start()
    end = time.monotonic() + 120
    while writer.is_alive() and time.monotonic() < end:
        program.read(0.05)
    program.drain(0.5)


def run(args):
    rng = random.Random(1)
    glyphs = b"abcdefghijklmnopqrstuvwxyz0123456789"
    data = bytes(rng.choice(glyphs) for _ in range(FLOOD_BYTES))
    results = {}
    with b.pty_pair() as (near, far):
        fd = b.open_far_end(far)
        programs = [("LINKCHK", b.linkchk_on_pty(args, near), None)]
        if shutil.which("minicom"):
            programs.append(("minicom", ["minicom", "-o", "-D", near], "CTRL-A Z"))
        if b.have_picocom():
            programs.append(("picocom", b.picocom_on(near), "Terminal ready"))
        for name, argv, banner in programs:
            if banner is None:
                program = b.start_linkchk(argv)
                program.write(b.F4)
                program.drain(0.2)
            else:
                program = b.OnPty(argv)
                program.wait_for(lambda s, t=banner: t in s.joined(1, b.ROWS), 10, name)
                program.drain(0.2)
            started = rollup(program.pid)
            flood(program, fd, data)
            results[name] = (started, rollup(program.pid))
            program.stop(b.ESCAPE if banner is None else None)
        os.close(fd)
    rows = []
    mib = lambda kb: f"{kb / 1024:.2f}"
    for name, (started, flooded) in results.items():
        b.log(f"{name}: after start RSS {started['Rss']} kB, PSS {started['Pss']} kB; after "
              f"{FLOOD_BYTES >> 20} MiB RSS {flooded['Rss']} kB, PSS {flooded['Pss']} kB")
    ours = results["LINKCHK"][1]
    theirs = results.get("minicom", (None, None))[1]
    row = b.Row(f"RSS / PSS after a {FLOOD_BYTES >> 20} MiB flood, MiB",
                f"{mib(ours['Rss'])} / {mib(ours['Pss'])}")
    if "picocom" in results:
        row.picocom = f"{mib(results['picocom'][1]['Rss'])} / {mib(results['picocom'][1]['Pss'])}"
    if theirs:
        row.budget = f"<= minicom's {mib(theirs['Rss'])} / {mib(theirs['Pss'])}"
        row.ok = ours["Rss"] <= theirs["Rss"] and ours["Pss"] <= theirs["Pss"]
    rows.append(row)
    return rows


if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
