#!/usr/bin/env python3
"""A key's way inside the program: from its wait's return to its first write.

What key_latency.py's like-for-like figure holds besides the pty and the
harness: the program's own time from the moment its wait (ppoll, select)
returns with the terminal readable to its first write to the terminal after
it, for printable keys, timed inside the process by an LD_PRELOAD library
(bench/key_wake_timer.c, built with -DLINKCHK_BENCH=ON). LINKCHK on a pty line
(--ignore-dsr) and picocom --echo, interleaved in rounds, typed as in
key_latency.py.
"""

import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402
import key_latency as k  # noqa: E402


def timer_library(args):
    path = os.path.join(args.build_dir, "bench", "libkey_wake_timer.so")
    if not os.path.exists(path):
        raise FileNotFoundError(f"no {path}: build with -DLINKCHK_BENCH=ON")
    return path


def timed(start, type_keys, stop_keys, library):
    """Runs one program under the timer; its times of printable keys in us."""
    with tempfile.NamedTemporaryFile(prefix="linkchk-key-path-") as times:
        program = start({"LD_PRELOAD": library, "KEY_WAKE_TIMES": times.name})
        type_keys(program)
        program.stop(stop_keys)
        with open(times.name) as f:
            return [float(line) for line in f if line.strip()]


def run(args):
    count = 200 if args.quick else 600
    rounds = 4
    library = timer_library(args)
    results = {"LINKCHK": [], "picocom --echo": []}
    with b.pty_pair() as (near, far):
        far_fd = b.open_far_end(far)
        for _ in range(rounds):
            results["LINKCHK"] += timed(
                lambda env: b.start_linkchk(b.linkchk_on_pty(args, near), env),
                lambda p: k.linkchk_first_writes(p, count // rounds), b.ESCAPE, library)
            if b.have_picocom():
                def start_picocom(env):
                    program = b.OnPty(b.picocom_on(near, "--echo"), env)
                    program.wait_for(lambda s: "Terminal ready" in s.joined(1, b.ROWS), 10,
                                     "picocom's banner")
                    program.drain(0.1)
                    return program
                results["picocom --echo"] += timed(
                    start_picocom, lambda p: k.echo_first_writes(p, far_fd, count // rounds),
                    None, library)
        os.close(far_fd)
    ours, theirs = results["LINKCHK"], results["picocom --echo"]
    for name, times in results.items():
        if times:
            b.log(f"key wake to first write inside {name}: {len(times)} keys, median / p99 "
                  f"{b.median(times):.1f} / {b.percentile(times, 99):.1f} us, "
                  f"min {min(times):.1f}, max {max(times):.1f} us")
    summary = lambda t: f"{b.median(t):.1f} / {b.percentile(t, 99):.1f} us"  # noqa: E731
    row = b.Row(f"key wake to first write inside the program, median / p99 ({len(ours)} keys; "
                f"picocom --echo)", summary(ours))
    if theirs:
        row.picocom = summary(theirs)
        row.ratio = (f"{b.median(ours) / b.median(theirs):.2f} / "
                     f"{b.percentile(ours, 99) / b.percentile(theirs, 99):.2f}")
    return [row]

if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
