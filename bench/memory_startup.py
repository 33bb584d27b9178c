#!/usr/bin/env python3
"""Start-up from execve to the first full screen, and memory after it.

Each start runs under bench/start_launcher (C, no interpreter between the clock
and the exec): the child takes the time just before its execve, and the clock
stops when the bytes that complete the first screen have reached the terminal
(for LINKCHK the end of the key legend, for picocom its "Terminal ready").
Half a second later the launcher reads /proc/PID/smaps_rollup: the resident
set (RSS), the proportional set (PSS: shared pages divided among the processes
that map them) and the private dirty pages (what the process alone costs).
The binaries are synced first: pages of a freshly written file still dirty in
the page cache would count as the program's private dirty memory.
The median of several starts (with the fastest and the slowest beside it);
memory from the median start. minicom (-o: no modem set-up, its "Press
CTRL-A Z" line) and tio (its "Connected" line) start on the same line, in
turn with the others, where they are installed. So does the floor: a C
program that only writes its marker (bench/start_floor.c): what any start
costs on this machine.
"""

import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402

BUDGET_MB = 8.0


def start_once(args, marker, argv, env=None):
    out = subprocess.run([b.start_launcher(args), marker, "500", *argv], capture_output=True,
                         text=True, env=b.program_env(env), timeout=30)
    if out.returncode != 0:
        raise RuntimeError(f"start_launcher failed: {out.stderr.strip()}")
    fields = dict(item.split("=") for item in out.stdout.split())
    return {k: float(v) for k, v in fields.items()}


def summary(runs):
    """The median start, with the fastest and slowest start times beside it."""
    runs = sorted(runs, key=lambda r: r["start_ms"])
    middle = dict(runs[len(runs) // 2])
    middle["start_min"], middle["start_max"] = runs[0]["start_ms"], runs[-1]["start_ms"]
    for key in ("rss_kb", "pss_kb"):
        values = sorted(r[key] for r in runs)
        middle[key + "_min"], middle[key + "_max"] = values[0], values[-1]
    return middle


def run(args):
    starts = 5 if args.quick else 15
    os.sync()
    results = {}
    with b.pty_pair() as (near, far):
        far_fd = b.open_far_end(far)
        programs = {"pty": ("ESC-quit", b.linkchk_on_pty(args, near))}
        if b.have_picocom():
            programs["picocom"] = ("Terminal ready", b.picocom_on(near))
        if shutil.which("minicom"):
            programs["minicom"] = ("CTRL-A Z", ["minicom", "-o", "-D", near])
        if shutil.which("tio"):
            programs["tio"] = ("Connected", ["tio", near])
        floor = os.path.join(args.build_dir, "bench", "start_floor")
        if os.access(floor, os.X_OK):
            programs["floor"] = ("ESC-quit", [floor])
        runs = {name: [] for name in programs}
        for _ in range(starts):  # in turn, so that the machine's load falls on all alike
            for name, (marker, argv) in programs.items():
                runs[name].append(start_once(args, marker, argv))
        results.update({name: summary(r) for name, r in runs.items()})
        os.close(far_fd)
    with b.sim_dir() as directory:
        env = {"LINKCHK_SIM_DIR": directory}
        results["sim"] = summary([start_once(args, "ESC-quit", b.linkchk_sim(args), env)
                                  for _ in range(starts)])
    for name, r in results.items():
        b.log(f"{name}: first full screen {r['start_min']:.2f} / {r['start_ms']:.2f} / "
              f"{r['start_max']:.2f} ms after execve (min / median / max of {starts}); "
              f"RSS {r['rss_kb_min']:.0f} / {r['rss_kb']:.0f} / {r['rss_kb_max']:.0f} kB, "
              f"PSS {r['pss_kb_min']:.0f} / {r['pss_kb']:.0f} / {r['pss_kb_max']:.0f} kB, "
              f"private dirty {r['private_dirty_kb']:.0f} kB")

    ours, theirs = results["pty"], results.get("picocom")
    mib = lambda kb: f"{kb / 1024:.2f} MiB"
    rows = []
    for key, label, budget in (("start_ms", "start to first full screen, from execve", "<= 1.0"),
                               ("rss_kb", "resident memory (RSS) after start", "<= 1.5"),
                               ("pss_kb", "proportional memory (PSS) after start", "<= 2.0"),
                               ("private_dirty_kb", "private dirty memory after start", "-")):
        show = (lambda v: f"{v:.2f} ms") if key == "start_ms" else mib
        within = None
        if theirs and budget != "-":
            within = ours[key] / theirs[key] <= float(budget.split()[-1])
        rows.append(b.Row(f"{label}, pty line (median of {starts})", show(ours[key]),
                          show(theirs[key]) if theirs else "-", f"ratio {budget}", within,
                          b.ratio(ours[key], theirs[key]) if theirs else "-"))
    for name in ("minicom", "tio", "floor"):
        if name in results:
            r = results[name]
            rows.append(b.Row(f"{name}: start / RSS / PSS (median of {starts})",
                              f"{r['start_ms']:.2f} ms / {mib(r['rss_kb'])} / "
                              f"{mib(r['pss_kb'])}"))
    sim = results["sim"]
    rows.append(b.Row(f"start from execve / RSS / PSS, --sim", f"{sim['start_ms']:.2f} ms / "
                      f"{mib(sim['rss_kb'])} / {mib(sim['pss_kb'])}", budget=f"RSS < {BUDGET_MB:.0f} MB",
                      ok=sim["rss_kb"] / 1024 < BUDGET_MB))
    return rows


if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
