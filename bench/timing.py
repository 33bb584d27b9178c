#!/usr/bin/env python3
"""Exactness on real time, read from the simulator's air monitor.

Two stations on the simulator, each on a channel of its own with a
`linkchk --monitor` listening:
  - one types a message nobody acknowledges, so it is sent five times and then
    given up; then the next message, and so on. The retry interval is the time
    from the end of one send (its key-up plus lead, data and tail) to the next
    key-up.
  - one is in Beacon mode (F3) for 100 beacons (20 with --quick), about 200 s,
    alongside the other. The beacon period is key-up to key-up; drift is how
    far the last key-up lies from the first plus that many exact periods.
Every transmission of both gives a keyed lead (key-up to the first byte) and
tail (end of the last byte to key-down). The monitor prints milliseconds,
rounded: each figure carries up to 0.5 ms of rounding, the retry interval,
made of four of them, up to 2 ms. A figure is within its budget when 99 % of
its values are; the table gives the range and how many fell outside.
"""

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
RETRY_MS, BEACON_MS = 91 * TICK_MS, 36 * TICK_MS
TOLERANCE_MS = 2.0
LINE = re.compile(r"^(-?\d+\.\d+) (\S+) lead=(\d+) data=(\d+) tail=(\d+) bytes=(\d+):")
TIME_OUT = "Time out error!"


class Monitor:
    """`linkchk --monitor` on a channel, its lines gathered by a thread."""

    def __init__(self, args, channel, env):
        self.process = subprocess.Popen([args.bin, "--monitor", "--channel", channel],
                                        stdout=subprocess.PIPE, text=True,
                                        env=b.program_env(env))
        self.sends = []  # (key-up s, lead ms, data ms, tail ms)
        self.thread = threading.Thread(target=self._gather, daemon=True)
        self.thread.start()

    def _gather(self):
        for line in self.process.stdout:
            match = LINE.match(line)
            if match:
                key_up, _, lead, data, tail, _ = match.groups()
                self.sends.append((float(key_up), int(lead), int(data), int(tail)))

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.thread.join(2)


def serve(programs, seconds):
    """Keeps the terminals of `programs` drained for up to `seconds`."""
    ready, _, _ = select.select([p.master for p in programs], [], [], seconds)
    for program in programs:
        if program.master in ready:
            program.read(0)


def time_outs(program):
    return sum(program.screen.text(r).count(TIME_OUT) for r in range(2, 14))


def run_stations(args, directory, messages, beacons):
    env = {"LINKCHK_SIM_DIR": directory}
    monitors = {name: Monitor(args, name, env) for name in ("retry", "beacon")}
    time.sleep(0.3)  # the monitors have joined
    stations = {name: b.start_linkchk(linkchk_station(args, name), env)
                for name in ("retry", "beacon")}
    try:
        stations["beacon"].write(b.F3)
        typed = 0
        deadline = time.monotonic() + 60 + max(messages * 32, beacons * BEACON_MS / 1000)
        while time.monotonic() < deadline:
            serve(list(stations.values()), 0.05)
            retry = stations["retry"]
            if typed < messages and time_outs(retry) == typed:
                retry.write(f"msg{typed}\r".encode())
                typed += 1
            retry_done = typed == messages and time_outs(retry) == messages
            if retry_done and len(monitors["beacon"].sends) >= beacons:
                break
        else:
            raise TimeoutError("the stations never finished their sends")
        time.sleep(0.2)
    finally:
        for program in stations.values():
            program.stop(b.ESCAPE)
        for monitor in monitors.values():
            monitor.stop()
    return monitors["retry"].sends, monitors["beacon"].sends[:beacons]


def linkchk_station(args, channel):
    return [args.bin, "--sim", "--channel", channel, "--station", channel.upper(), "/1"]


def retry_intervals(sends):
    """From the end of each send to the next key-up, within each message's five."""
    intervals = []
    for first in range(0, len(sends) - 4, 5):
        group = sends[first:first + 5]
        for (key_up, lead, data, tail), following in zip(group, group[1:]):
            intervals.append((following[0] - key_up) * 1000 - (lead + data + tail))
    return intervals


def histogram(values):
    """'494 ms x 97, 495 ms x 3': how often each value came."""
    return ", ".join(f"{v} ms x {values.count(v)}" for v in sorted(set(values)))


def deviation(values, target):
    """The 99th percentile of the distance from `target`: one wake-up that the
    machine delays (another process on the CPU, a virtual CPU not running)
    does not decide the figure; the table shows the whole range beside it."""
    return b.percentile([abs(v - target) for v in values], 99)


def outside(values, target):
    return sum(abs(v - target) > TOLERANCE_MS for v in values)


def run(args):
    messages, beacons = (2, 20) if args.quick else (4, 100)
    with b.sim_dir() as directory:
        retry_sends, beacon_sends = run_stations(args, directory, messages, beacons)
    sends = retry_sends + beacon_sends
    leads = [s[1] for s in sends]
    tails = [s[3] for s in sends]
    retries = retry_intervals(retry_sends)
    key_ups = [s[0] * 1000 for s in beacon_sends]
    periods = [after - before for before, after in zip(key_ups, key_ups[1:])]
    drift = key_ups[-1] - key_ups[0] - (len(key_ups) - 1) * BEACON_MS
    b.log(f"{len(sends)} sends: lead {min(leads)}..{max(leads)} ms, tail {min(tails)}..{max(tails)} ms")
    b.log(f"  leads {histogram(leads)}; tails {histogram(tails)}")
    b.log(f"{len(retries)} retry intervals: {min(retries):.1f}..{max(retries):.1f} ms, "
          f"mean {sum(retries) / len(retries):.2f} ms (exact {RETRY_MS:.2f})")
    b.log(f"  beacon periods {histogram([round(p) for p in periods])}")
    b.log(f"{len(key_ups)} beacons: period {min(periods):.0f}..{max(periods):.0f} ms, "
          f"mean {sum(periods) / len(periods):.3f} ms (exact {BEACON_MS:.3f}); "
          f"drift over {len(periods)} periods {drift:+.1f} ms")

    def span(values, target):
        text = f"{min(values):.0f}" if min(values) == max(values) else \
            f"{min(values):.0f}..{max(values):.0f}"
        return f"{text} ms ({outside(values, target)} outside)"

    return [
        b.Row(f"keyed lead ({len(leads)} sends)", span(leads, LEAD_MS), "-",
              f"{LEAD_MS:.1f} +- 2 ms (p99)",
              deviation(leads, LEAD_MS) <= TOLERANCE_MS),
        b.Row(f"keyed tail ({len(tails)} sends)", span(tails, TAIL_MS), "-",
              f"{TAIL_MS:.1f} +- 2 ms (p99)",
              deviation(tails, TAIL_MS) <= TOLERANCE_MS),
        b.Row(f"retry interval, end of send to key-up ({len(retries)})",
              f"{min(retries) / 1000:.4f}..{max(retries) / 1000:.4f} s "
              f"({outside(retries, RETRY_MS)} outside)", "-",
              f"{RETRY_MS / 1000:.3f} s +- 2 ms (p99)",
              deviation(retries, RETRY_MS) <= TOLERANCE_MS),
        b.Row(f"beacon period ({len(periods)} periods)",
              f"mean {sum(periods) / len(periods) / 1000:.4f} s, "
              f"{min(periods) / 1000:.3f}..{max(periods) / 1000:.3f} "
              f"({outside(periods, BEACON_MS)} outside)", "-",
              f"{BEACON_MS / 1000:.3f} s +- 2 ms (p99)",
              deviation(periods, BEACON_MS) <= TOLERANCE_MS),
        b.Row(f"beacon drift over {len(periods)} periods", f"{drift:+.1f} ms", "-", "|drift| <= 2 ms",
              abs(drift) <= TOLERANCE_MS),
    ]


if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
