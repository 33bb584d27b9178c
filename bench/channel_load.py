#!/usr/bin/env python3
"""Many stations on one simulated channel, on real time.

For each number of stations N (2, 10, 25, 50, 100 by default) a private
channel gets a `linkchk --monitor` and N complete `linkchk --sim` processes,
each on a pty of ours: one sender in Beacon mode (F3) and N-1 listeners in
Unfiltered mode (F4), so that they show what they hear and send nothing back
(acknowledging listeners would make the traffic itself grow with N squared).
Each listener keeps a traffic log (--log); after the run every beacon the
monitor saw must be in every listener's received bytes, byte for byte.

Figures per N: beacons sent, listeners that missed any and how many frames
were missed in all, leads and tails of the beacons outside 2 ms of 494.3 and
274.6 ms (the monitor prints whole milliseconds), events the monitor saw
missed on the way (its missed= lines), and the CPU of the N processes over
the run, in cores (CPU seconds per wall second, every thread counted).

With --ack the listeners stay in Filtered mode and acknowledge every beacon,
all at once: the traffic then grows with N squared, and every station's
socket gets bursts of events from all the others (the case that used to lose
events when a socket's queue was full).

  channel_load.py [--bin PATH] [--quick] [--stations 2,10] [--seconds S] [--ack] [--json FILE]
"""

import os
import re
import select
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402

TICK_MS = 1000 / 18.20648193359375
LEAD_MS, TAIL_MS = 9 * TICK_MS, 5 * TICK_MS
TOLERANCE_MS = 2.0
CORE_BUDGET_100 = 0.5
PER_STATION_GROWTH = 1.5
LINE = re.compile(r"^(-?\d+\.\d+) (\S+) lead=(\d+) data=(\d+) tail=(\d+) bytes=(\d+):(.*)$")
MISSED = re.compile(r"^(-?\d+\.\d+) (\S+) missed=(\d+)$")
RX = re.compile(r"^\d+\.\d+ rx bytes=\d+:(.*)$")


class Monitor:
    def __init__(self, args, env):
        self.process = subprocess.Popen([args.bin, "--monitor", "--channel", "load"],
                                        stdout=subprocess.PIPE, text=True,
                                        env=b.program_env(env))
        self.sends = []   # (station, lead ms, tail ms, bytes)
        self.missed = 0
        self.thread = threading.Thread(target=self._gather, daemon=True)
        self.thread.start()

    def _gather(self):
        for line in self.process.stdout:
            if match := LINE.match(line):
                _, station, lead, _, tail, _, data = match.groups()
                self.sends.append((station, int(lead), int(tail),
                                   bytes.fromhex(data.replace(" ", ""))))
            elif match := MISSED.match(line):
                self.missed += int(match.group(3))

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.thread.join(2)


def drain(programs, seconds):
    """Keeps the terminals of `programs` read for `seconds`; no screen model,
    so that the harness costs the machine little."""
    end = time.monotonic() + seconds
    fds = {p.master: p for p in programs}
    while (left := end - time.monotonic()) > 0:
        ready, _, _ = select.select(list(fds), [], [], min(left, 0.5))
        for fd in ready:
            try:
                os.read(fd, 65536)
            except OSError:
                pass


def received(log_path):
    data = bytearray()
    with open(log_path) as f:
        for line in f:
            if match := RX.match(line.rstrip("\n")):
                data += bytes.fromhex(match.group(1).replace(" ", ""))
    return bytes(data)


def heard(frames, data):
    """How many of `frames` lie in `data`, in order."""
    count, at = 0, 0
    for frame in frames:
        found = data.find(frame, at)
        if found >= 0:
            count += 1
            at = found + len(frame)
    return count


def run_channel(args, n, seconds):
    with b.sim_dir() as directory:
        env = {"LINKCHK_SIM_DIR": directory}
        monitor = Monitor(args, env)
        time.sleep(0.3)
        programs = []
        logs = []
        try:
            for i in range(1, n):
                log = os.path.join(directory, f"L{i}.log")
                logs.append(log)
                p = b.start_linkchk([args.bin, "--sim", "--channel", "load", "--station", f"L{i}",
                                     "--log", log, "/1"], env)
                if not getattr(args, "ack", False):
                    p.write(b.F4)
                programs.append(p)
            sender = b.start_linkchk([args.bin, "--sim", "--channel", "load", "--station", "S",
                                      "/1"], env)
            programs.append(sender)
            drain(programs, 1.0)
            pids = [p.pid for p in programs]
            cpu0, wall0 = sum(b.cpu_ns(pid) for pid in pids), time.monotonic()
            sender.write(b.F3)
            drain(programs, seconds)
            sender.write(b.F3)  # Beacon mode off: the last beacon ends
            drain(programs, 3.0)
            cpu = (sum(b.cpu_ns(pid) for pid in pids) - cpu0) / 1e9
            wall = time.monotonic() - wall0
        finally:
            for p in programs:
                p.stop(b.ESCAPE)
            monitor.stop()
        beacons = [s for s in monitor.sends if s[0] == "S"]
        frames = [s[3] for s in beacons]
        missing = [len(frames) - heard(frames, received(log)) for log in logs]
    return {
        "stations": n,
        "beacons": len(beacons),
        "listeners_missing": sum(m > 0 for m in missing),
        "frames_missed": sum(missing),
        "lead_outside": sum(abs(s[1] - LEAD_MS) > TOLERANCE_MS for s in beacons),
        "tail_outside": sum(abs(s[2] - TAIL_MS) > TOLERANCE_MS for s in beacons),
        "leads": sorted({s[1] for s in beacons}),
        "tails": sorted({s[2] for s in beacons}),
        "missed_events": monitor.missed,
        "sends": len(monitor.sends),
        "cores": cpu / wall,
    }


def run(args):
    counts = [int(x) for x in getattr(args, "stations", "2,10,25,50,100").split(",")]
    seconds = getattr(args, "seconds", 0) or (20 if args.quick else 60)
    results = []
    for n in counts:
        r = run_channel(args, n, seconds)
        b.log(f"{n} stations: {r['beacons']} beacons, {r['listeners_missing']} of {n - 1} "
              f"listeners missed {r['frames_missed']} frames, leads {r['leads']} tails "
              f"{r['tails']} ms, monitor missed {r['missed_events']} events, "
              f"monitor lines {r['sends']}, "
              f"{r['cores']:.3f} cores")
        results.append(r)
    rows = []
    per_station = {r["stations"]: r["cores"] / r["stations"] for r in results}
    for r in results:
        n = r["stations"]
        kind = "acknowledged beacons" if getattr(args, "ack", False) else "beacons"
        rows.append(b.Row(f"{n} stations, {seconds:.0f} s of {kind}: frames missed, listeners",
                          f"{r['frames_missed']} of {r['beacons'] * (n - 1)}, "
                          f"{r['listeners_missing']} of {n - 1}",
                          "-", "none", r["frames_missed"] == 0 and r["beacons"] > 0))
        rows.append(b.Row(f"{n} stations: leads, tails outside 2 ms",
                          f"{r['lead_outside']}, {r['tail_outside']} of {r['beacons']}",
                          "-", "none", r["lead_outside"] + r["tail_outside"] == 0))
        budget, within = "-", None
        if n == 100:
            budget, within = f"<= {CORE_BUDGET_100}", r["cores"] <= CORE_BUDGET_100
        rows.append(b.Row(f"{n} stations: cores (per station)",
                          f"{r['cores']:.3f} ({per_station[n] * 1000:.2f} m)", "-", budget,
                          within))
    if 10 in per_station and 100 in per_station:
        growth = per_station[100] / per_station[10]
        rows.append(b.Row("CPU per station, 100 against 10", f"{growth:.2f} x", "-",
                          f"<= {PER_STATION_GROWTH}", growth <= PER_STATION_GROWTH))
    return rows


def main():
    def extra(parser):
        parser.add_argument("--stations", default="2,10,25,50,100",
                            help="numbers of stations, comma-separated")
        parser.add_argument("--seconds", type=float, default=0, help="length of each run")
        parser.add_argument("--ack", action="store_true",
                            help="listeners acknowledge every beacon (Filtered mode)")
    args = b.parse_args(__doc__.splitlines()[0], extra)
    b.finish(args, run(args))


if __name__ == "__main__":
    main()
