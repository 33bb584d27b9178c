#!/usr/bin/env python3
"""Flood: the CPU a torrent of received bytes costs, program plus terminal.

The program holds the near end of a socat pty pair and runs in a tmux server
of its own (80 x 25, no client attached: the server's cost is that of
emulating the terminal the program draws on). The harness writes several
megabytes into the far end as fast as the line takes them, then waits until
program and server have come to rest, and checks that the last bytes are on
the screen. CPU seconds per megabyte of the program and of its tmux server:
LINKCHK in Unfiltered mode against picocom.

Two kinds of data, each its own row: random bytes of the full range 0x00 to
0xFF (what a noisy line or a wrong speed gives), and text with line ends
(random words in lines of 10 to 79 characters, CR LF). picocom passes the
bytes to its terminal as they are, and tmux then acts on what it takes for
control sequences; LINKCHK shows every byte as a glyph. Before the end marker
come BEL and ST (the ends of string sequences), CAN, SI and a terminal reset, so that picocom's terminal shows the marker
whatever the random bytes left it in. Each program is flooded three times in
turn (once with --quick) and the run with the median total is reported, in
CPU seconds per MiB of program plus its tmux server, with the ratio.
"""

import os
import random
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
import benchlib as b  # noqa: E402

MARKER = "<END-OF-FLOOD>"


# Ends a string sequence the random bytes may have opened (OSC by BEL or ST, DCS,
# APC and PM by ST), cancels a half-received sequence, selects the normal
# character set, resets.
MARKER_LEAD = b"\x07\x1b\\\x18\x0f\x1bc\r\n"


def flood_data(megabytes, kind, seed=1):
    size = megabytes << 20
    rng = random.Random(seed)
    if kind == "random":
        body = rng.randbytes(size)
    else:
        words = ["link", "test", "KM-450", "radio", "carrier", "frame", "ack", "beacon", "1200",
                 "baud", "channel", "noise", "DSR", "RTS", "the", "a", "of", "and", "message"]
        lines, total = [], 0
        while total < size:
            width = rng.randint(10, 79)
            line = ""
            while len(line) < width:
                line += rng.choice(words) + " "
            line = line[:width].encode() + b"\r\n"
            lines.append(line)
            total += len(line)
        body = b"".join(lines)
    tail = MARKER_LEAD + MARKER.encode()
    return body[: size - len(tail)] + tail


class TmuxServer:
    def __init__(self, name, command):
        self.name = name
        self.run("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25",
                 "exec " + " ".join(command))
        self.server_pid = int(self.run("display-message", "-p", "#{pid}"))
        self.program_pid = int(self.run("display-message", "-p", "#{pane_pid}"))

    def run(self, *argv):
        result = subprocess.run(["tmux", "-L", self.name, *argv], capture_output=True, text=True,
                                env=b.program_env(), check=True)
        return result.stdout.rstrip("\n")

    def screen(self):
        return self.run("capture-pane", "-p")

    def joined(self):
        return "".join(line.rstrip(" ") for line in self.screen().splitlines())

    def wait_for(self, text, timeout_s=10):
        end = time.monotonic() + timeout_s
        while time.monotonic() < end:
            if text in self.screen():
                return
            time.sleep(0.05)
        raise TimeoutError(f"tmux {self.name} never showed {text!r}:\n{self.screen()}")

    def kill(self):
        subprocess.run(["tmux", "-L", self.name, "kill-server"], capture_output=True)
        # The next program must find the line free: wait for this one to be gone.
        end = time.monotonic() + 10
        while os.path.exists(f"/proc/{self.program_pid}") and time.monotonic() < end:
            time.sleep(0.02)


def flood(server, far_fd, data):
    pids = (server.program_pid, server.server_pid)
    before = b.wait_cpu_settled(pids)
    start = time.monotonic()
    view = memoryview(data)
    while view:
        view = view[os.write(far_fd, view[:65536]):]
    after = b.wait_cpu_settled(pids)
    # Resting means done only if the last bytes are on the screen.
    elapsed = time.monotonic() - start
    if MARKER not in server.joined():
        raise RuntimeError(f"the flood's end never reached the screen:\n{server.screen()}")
    program, terminal = ((a - c) / 1e9 for a, c in zip(after, before))
    rss = b.status_kb(server.program_pid, "VmHWM")
    return program, terminal, elapsed, rss


def measure(name, command, ready, far_fd, data, prepare=None):
    measure.count += 1
    server = TmuxServer(f"linkchk-bench-{name}-{os.getpid()}-{measure.count}", command)
    try:
        server.wait_for(ready)
        if prepare:
            prepare(server)
        return flood(server, far_fd, data)
    finally:
        server.kill()


measure.count = 0


def to_unfiltered(server):
    server.run("send-keys", "F4")
    server.wait_for("(No Filter)")


def middle(runs):
    """The run with the median total CPU."""
    return sorted(runs, key=lambda r: r[0] + r[1])[len(runs) // 2]


def run(args):
    megabytes = 2 if args.quick else 8
    repeats = 1 if args.quick else 3
    rows = []
    for kind, label in (("random", "random bytes 0x00-0xFF"), ("text", "text with line ends")):
        data = flood_data(megabytes, kind)
        runs = {"linkchk": [], "picocom": []}
        with b.pty_pair() as (near, far):
            far_fd = b.open_far_end(far)
            for _ in range(repeats):
                runs["linkchk"].append(measure("linkchk", b.linkchk_on_pty(args, near),
                                               " Receiving ", far_fd, data, to_unfiltered))
                if b.have_picocom():
                    runs["picocom"].append(measure("picocom", b.picocom_on(near),
                                                   "Terminal ready", far_fd, data))
            os.close(far_fd)
        results = {name: middle(r) for name, r in runs.items() if r}
        for name, (program, terminal, elapsed, rss) in results.items():
            b.log(f"flood {kind} {name}: {megabytes} MiB, at rest after {elapsed:.2f} s; "
                  f"CPU program {program:.3f} s, tmux {terminal:.3f} s; per MiB "
                  f"{(program + terminal) / megabytes:.4f} s; peak RSS {rss} kB")

        def per_mib(result):
            program, terminal, _, _ = result
            return ((program + terminal) / megabytes,
                    f"{(program + terminal) / megabytes:.4f} s/MiB "
                    f"({program / megabytes:.4f} + {terminal / megabytes:.4f})")

        ours, ours_text = per_mib(results["linkchk"])
        figure = f"flood, {label}, program + tmux CPU per MiB ({megabytes} MiB)"
        if "picocom" in results:
            theirs, theirs_text = per_mib(results["picocom"])
            rows.append(b.Row(figure, ours_text, theirs_text, "ratio <= 0.25",
                              ours / theirs <= 0.25, b.ratio(ours, theirs)))
        else:
            rows.append(b.Row(figure, ours_text))
    return rows


if __name__ == "__main__":
    arguments = b.parse_args(__doc__.splitlines()[0])
    b.finish(arguments, run(arguments))
