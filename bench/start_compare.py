#!/usr/bin/env python3
"""Start-up and memory of several linkchk binaries side by side, with picocom.

  bench/start_compare.py [--starts N] NAME=BINARY [NAME=BINARY ...]

Each binary starts as `linkchk --sim /1` on an 80 x 25 pty under
bench/start_launcher (from execve to the end of the key legend, then RSS and
PSS half a second later), picocom on a pty line beside them (to its "Terminal
ready"); in turn, start after start, so that the machine's load falls on all
alike. Prints the median start with the fastest and the slowest, and the
memory of the median start. Build the launcher first (the `bench` preset).
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402
from memory_startup import start_once, summary  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--starts", type=int, default=15)
    parser.add_argument("--build-dir", default=os.path.join(b.ROOT, "build-bench"))
    parser.add_argument("programs", nargs="+", metavar="NAME=BINARY")
    args = parser.parse_args()
    binaries = dict(p.split("=", 1) for p in args.programs)
    for name, path in binaries.items():
        if not os.access(path, os.X_OK):
            sys.exit(f"{name}: {path} is not an executable")
    os.sync()
    runs = {name: [] for name in [*binaries, "picocom"]}
    with b.pty_pair() as (near, far), b.sim_dir() as directory:
        far_fd = b.open_far_end(far)
        env = {"LINKCHK_SIM_DIR": directory}
        for _ in range(args.starts):
            for name, path in binaries.items():
                runs[name].append(start_once(args, "ESC-quit", [path, "--sim", "/1"], env))
            if b.have_picocom():
                runs["picocom"].append(start_once(args, "Terminal ready", b.picocom_on(near)))
        os.close(far_fd)
    print(f"load average {' '.join(f'{x:.2f}' for x in os.getloadavg())}; "
          f"{args.starts} starts each, interleaved")
    print("| program | start from execve, median (min..max) | RSS | PSS |")
    print("|---|---|---|---|")
    for name, r in runs.items():
        if not r:
            continue
        s = summary(r)
        print(f"| {name} | {s['start_ms']:.2f} ms ({s['start_min']:.2f}..{s['start_max']:.2f}) "
              f"| {s['rss_kb'] / 1024:.2f} MiB | {s['pss_kb'] / 1024:.2f} MiB |")


if __name__ == "__main__":
    main()
