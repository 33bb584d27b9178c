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
The median of several starts; memory from the median start.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402

BUDGET_MB = 8.0


def sample(args, marker, argv, starts, env=None):
    runs = []
    for _ in range(starts):
        out = subprocess.run([b.start_launcher(args), marker, "500", *argv], capture_output=True,
                             text=True, env=b.program_env(env), timeout=30)
        if out.returncode != 0:
            raise RuntimeError(f"start_launcher failed: {out.stderr.strip()}")
        fields = dict(item.split("=") for item in out.stdout.split())
        runs.append({k: float(v) for k, v in fields.items()})
    runs.sort(key=lambda r: r["start_ms"])
    return runs[len(runs) // 2]


def run(args):
    starts = 5 if args.quick else 15
    os.sync()
    results = {}
    with b.pty_pair() as (near, far):
        far_fd = b.open_far_end(far)
        results["pty"] = sample(args, "ESC-quit", b.linkchk_on_pty(args, near), starts)
        if b.have_picocom():
            results["picocom"] = sample(args, "Terminal ready", b.picocom_on(near), starts)
        os.close(far_fd)
    with b.sim_dir() as directory:
        env = {"LINKCHK_SIM_DIR": directory}
        results["sim"] = sample(args, "ESC-quit", b.linkchk_sim(args), starts, env)
    for name, r in results.items():
        b.log(f"{name}: first full screen {r['start_ms']:.2f} ms after execve (median of "
              f"{starts}); RSS {r['rss_kb']:.0f} kB, PSS {r['pss_kb']:.0f} kB, private dirty "
              f"{r['private_dirty_kb']:.0f} kB")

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
    sim = results["sim"]
    rows.append(b.Row(f"start from execve / RSS / PSS, --sim", f"{sim['start_ms']:.2f} ms / "
                      f"{mib(sim['rss_kb'])} / {mib(sim['pss_kb'])}", budget=f"RSS < {BUDGET_MB:.0f} MB",
                      ok=sim["rss_kb"] / 1024 < BUDGET_MB))
    return rows


if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
