"""Shared parts of the whole-process benchmarks.

A program runs on a pseudo-terminal that the harness holds as its terminal
(80 x 25, TERM=xterm-256color, LANG=C.UTF-8). Everything the program writes is
read with a timestamp and fed to a small terminal model, so a figure can wait
for a glyph in a given cell and know when the bytes that put it there arrived.
CPU time comes from the kernel's per-thread run-time counters, memory from
/proc/PID/status.
"""

import argparse
import fcntl
import json
import os
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
from contextlib import contextmanager
from dataclasses import asdict, dataclass

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROWS, COLUMNS = 25, 80

# Keys as an xterm sends them.
F2, F3, F4 = b"\x1bOQ", b"\x1bOR", b"\x1bOS"
ESCAPE = b"\x1b"
BACKSPACE = b"\x7f"


# --- Results -------------------------------------------------------------


@dataclass
class Row:
    figure: str
    linkchk: str
    picocom: str = "-"
    budget: str = "-"
    ok: bool | None = None  # None: no budget applies
    ratio: str = "-"  # LINKCHK / picocom, measured in the same run


def ratio(ours, theirs):
    return f"{ours / theirs:.2f}" if theirs else "-"


def verdict(ok):
    return "-" if ok is None else ("yes" if ok else "NO")


def print_table(rows, out=sys.stdout):
    head = ("figure", "LINKCHK", "picocom", "ratio", "budget", "within")
    cells = [head] + [(r.figure, r.linkchk, r.picocom, r.ratio, r.budget, verdict(r.ok))
                      for r in rows]
    widths = [max(len(c[i]) for c in cells) for i in range(len(head))]
    line = lambda c: "| " + " | ".join(s.ljust(w) for s, w in zip(c, widths)) + " |"
    print(line(head), file=out)
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|", file=out)
    for c in cells[1:]:
        print(line(c), file=out)


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def parse_args(description, extra=None):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--bin", default=os.environ.get("LINKCHK_BIN",
                                                        os.path.join(ROOT, "build-bench", "linkchk")),
                        help="the linkchk binary (default: build-bench/linkchk)")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-bench"),
                        help="where the bench programs were built")
    parser.add_argument("--quick", action="store_true", help="fewer samples, shorter runs")
    parser.add_argument("--json", help="also write the rows to this file")
    if extra:
        extra(parser)
    args = parser.parse_args()
    if not os.access(args.bin, os.X_OK):
        sys.exit(f"no linkchk binary at {args.bin}: build it, or name it with --bin")
    return args


def finish(args, rows):
    print_table(rows)
    if args.json:
        with open(args.json, "w") as f:
            json.dump([asdict(r) for r in rows], f, indent=1)


def have_picocom():
    return shutil.which("picocom") is not None


# --- Statistics ----------------------------------------------------------


def percentile(values, p):
    ordered = sorted(values)
    k = (len(ordered) - 1) * p / 100.0
    lo = int(k)
    hi = min(lo + 1, len(ordered) - 1)
    return ordered[lo] + (ordered[hi] - ordered[lo]) * (k - lo)



def latency_summary(times):
    """Median and 99th percentile of latencies in milliseconds, as the table shows them."""
    return f"{median(times):.3f} / {percentile(times, 99):.3f} ms"

def median(values):
    return statistics.median(values)


# --- Process measurements ------------------------------------------------


def cpu_ns(pid):
    """CPU time of every live thread of `pid`, in nanoseconds."""
    total = 0
    task_dir = f"/proc/{pid}/task"
    for tid in os.listdir(task_dir):
        try:
            with open(f"{task_dir}/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # the thread ended meanwhile
    return total


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise KeyError(key)


def wait_cpu_settled(pids, quiet_s=0.5, limit_s=120):
    """Waits until none of `pids` used CPU for `quiet_s`; returns their CPU ns."""
    end = time.monotonic() + limit_s
    last = [cpu_ns(p) for p in pids]
    while time.monotonic() < end:
        time.sleep(quiet_s)
        now = [cpu_ns(p) for p in pids]
        # Less than 1 ms in the whole quiet period counts as at rest.
        if sum(now) - sum(last) < 1_000_000:
            return now
        last = now
    raise TimeoutError("the processes never came to rest")


# --- A terminal model ----------------------------------------------------


class Screen:
    """Enough of an xterm to follow what LINKCHK and picocom write: cursor
    addressing and motion, erasing, scrolling regions, insert and delete,
    repeat, deferred wrap at the right margin, UTF-8. Attributes are ignored."""

    def __init__(self, rows=ROWS, columns=COLUMNS):
        self.rows, self.columns = rows, columns
        self.cells = [[" "] * columns for _ in range(rows)]
        self.row = self.column = 0
        self.wrap_pending = False
        self.top, self.bottom = 0, rows - 1
        self.saved = (0, 0)
        self.last_glyph = " "
        self._state = "ground"
        self._sequence = bytearray()
        self._utf8 = bytearray()
        self._utf8_left = 0

    # Reading.
    def text(self, row):
        """Screen row `row` (1-based) as a string."""
        return "".join(self.cells[row - 1])

    def cell(self, row, column):
        return self.cells[row - 1][column - 1]

    def cursor(self):
        return self.row + 1, self.column + 1

    def joined(self, first_row, last_row):
        """Rows `first_row` to `last_row` with trailing blanks removed, joined."""
        return "".join(self.text(r).rstrip(" ") for r in range(first_row, last_row + 1))

    # Writing.
    def feed(self, data):
        for byte in data:
            state = self._state
            if state == "ground":
                self._ground(byte)
            elif state == "escape":
                self._escape(byte)
            elif state == "csi":
                self._sequence.append(byte)
                if 0x40 <= byte <= 0x7E:
                    self._state = "ground"
                    self._csi(bytes(self._sequence))
            elif state == "string":  # OSC, DCS: up to BEL or ESC \
                if byte == 0x07:
                    self._state = "ground"
                elif byte == 0x1B:
                    self._state = "string_escape"
            elif state == "string_escape":
                self._state = "ground" if byte == 0x5C else "string"
            elif state == "charset":
                self._state = "ground"

    def _ground(self, byte):
        if self._utf8_left:
            if byte & 0xC0 == 0x80:
                self._utf8.append(byte)
                self._utf8_left -= 1
                if self._utf8_left == 0:
                    self._put(self._utf8.decode("utf-8", "replace"))
                return
            self._utf8_left = 0
            self._put("\ufffd")
        if byte >= 0xC0:
            self._utf8 = bytearray([byte])
            self._utf8_left = 1 if byte < 0xE0 else 2 if byte < 0xF0 else 3
        elif byte >= 0x80:
            self._put("\ufffd")
        elif byte >= 0x20 and byte != 0x7F:
            self._put(chr(byte))
        elif byte == 0x1B:
            self._state = "escape"
        elif byte == 0x0D:
            self.column, self.wrap_pending = 0, False
        elif byte in (0x0A, 0x0B, 0x0C):
            self._index()
        elif byte == 0x08:
            self.column, self.wrap_pending = max(0, self.column - 1), False
        elif byte == 0x09:
            self.column = min(self.columns - 1, (self.column // 8 + 1) * 8)

    def _escape(self, byte):
        self._state = "ground"
        if byte == ord("["):
            self._state, self._sequence = "csi", bytearray()
        elif byte in (ord("]"), ord("P"), ord("_"), ord("^")):
            self._state = "string"
        elif byte in b"()*+-./#%":
            self._state = "charset"
        elif byte == ord("7"):
            self.saved = (self.row, self.column)
        elif byte == ord("8"):
            self.row, self.column = self.saved
            self.wrap_pending = False
        elif byte == ord("D"):
            self._index()
        elif byte == ord("E"):
            self.column = 0
            self._index()
        elif byte == ord("M"):
            if self.row == self.top:
                self._scroll_down(1)
            elif self.row > 0:
                self.row -= 1
        elif byte == ord("c"):
            self.__init__(self.rows, self.columns)

    def _put(self, glyph):
        if self.wrap_pending:
            self.column, self.wrap_pending = 0, False
            self._index()
        self.cells[self.row][self.column] = glyph
        self.last_glyph = glyph
        if self.column == self.columns - 1:
            self.wrap_pending = True
        else:
            self.column += 1

    def _index(self):
        self.wrap_pending = False
        if self.row == self.bottom:
            self._scroll_up(1)
        elif self.row < self.rows - 1:
            self.row += 1

    def _blank(self):
        return [" "] * self.columns

    def _scroll_up(self, n, top=None):
        top = self.top if top is None else top
        for _ in range(n):
            del self.cells[top]
            self.cells.insert(self.bottom, self._blank())

    def _scroll_down(self, n, top=None):
        top = self.top if top is None else top
        for _ in range(n):
            del self.cells[self.bottom]
            self.cells.insert(top, self._blank())

    def _csi(self, sequence):
        final = chr(sequence[-1])
        body = sequence[:-1].decode("latin-1")
        if body.startswith(("?", ">", "=", "<")) or any(c in body for c in " !\"$'"):
            if body == "?1049h":  # the alternate screen starts blank
                self.cells = [self._blank() for _ in range(self.rows)]
            return
        numbers = [int(p) if p.isdigit() else 0 for p in body.split(";")] if body else []
        n = numbers[0] if numbers and numbers[0] > 0 else 1
        row, column = self.row, self.column
        if final in "Hf":
            row = (numbers[0] if numbers and numbers[0] else 1) - 1
            column = (numbers[1] if len(numbers) > 1 and numbers[1] else 1) - 1
        elif final == "A":
            row = max(self.top if row >= self.top else 0, row - n)
        elif final == "B":
            row = min(self.bottom if row <= self.bottom else self.rows - 1, row + n)
        elif final in "Ca":
            column += n
        elif final == "D":
            column -= n
        elif final == "E":
            row, column = row + n, 0
        elif final == "F":
            row, column = row - n, 0
        elif final in "G`":
            column = n - 1
        elif final == "d":
            row = n - 1
        elif final == "J":
            mode = numbers[0] if numbers else 0
            rows = range(row + 1, self.rows) if mode == 0 else range(0, row) if mode == 1 else range(self.rows)
            for r in rows:
                self.cells[r] = self._blank()
            if mode in (0, 1):
                self._erase_in_row(mode)
            return
        elif final == "K":
            self._erase_in_row(numbers[0] if numbers else 0)
            return
        elif final == "X":
            for c in range(column, min(self.columns, column + n)):
                self.cells[row][c] = " "
            self.wrap_pending = False
            return
        elif final == "@":
            line = self.cells[row]
            self.cells[row] = (line[:column] + [" "] * n + line[column:])[: self.columns]
            return
        elif final == "P":
            line = self.cells[row]
            self.cells[row] = (line[:column] + line[column + n:] + [" "] * n)[: self.columns]
            return
        elif final in "LM":
            if self.top <= row <= self.bottom:
                (self._scroll_down if final == "L" else self._scroll_up)(n, top=row)
            column = 0
        elif final == "S":
            self._scroll_up(n)
            return
        elif final == "T":
            self._scroll_down(n)
            return
        elif final == "b":
            for _ in range(n):
                self._put(self.last_glyph)
            return
        elif final == "r":
            top = (numbers[0] if numbers and numbers[0] else 1) - 1
            bottom = (numbers[1] if len(numbers) > 1 and numbers[1] else self.rows) - 1
            if top < bottom:
                self.top, self.bottom = top, bottom
            row, column = 0, 0
        else:
            return  # SGR, modes, reports: nothing a cell shows
        self.row = min(max(row, 0), self.rows - 1)
        self.column = min(max(column, 0), self.columns - 1)
        self.wrap_pending = False

    def _erase_in_row(self, mode):
        line = self.cells[self.row]
        columns = (range(self.column, self.columns) if mode == 0 else
                   range(0, self.column + 1) if mode == 1 else range(self.columns))
        for c in columns:
            line[c] = " "
        self.wrap_pending = False


# --- A program on a pseudo-terminal -------------------------------------


def program_env(extra=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
    env.update(TERM="xterm-256color", LANG="C.UTF-8")
    env.pop("TMUX", None)
    if extra:
        env.update(extra)
    return env


class OnPty:
    """`argv` running with a pseudo-terminal of ours as its terminal."""

    def __init__(self, argv, env=None, rows=ROWS, columns=COLUMNS):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.screen = Screen(rows, columns)
        self.started_ns = time.perf_counter_ns()
        self.process = subprocess.Popen(
            argv, stdin=slave, stdout=slave, stderr=slave, env=program_env(env),
            start_new_session=True, preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.pid = self.process.pid
        self.output = bytearray()

    def read(self, timeout_s):
        """Reads what is there within `timeout_s`: (timestamp ns, bytes) or None."""
        ready, _, _ = select.select([self.master], [], [], timeout_s)
        if not ready:
            return None
        try:
            data = os.read(self.master, 65536)
        except OSError:  # the program has gone: EIO on the master
            data = b""
        stamp = time.perf_counter_ns()
        if not data:
            raise EOFError("the program closed its terminal:\n" + self.tail())
        self.output += data
        self.screen.feed(data)
        return stamp, data

    def wait_for(self, condition, timeout_s=5.0, what="the expected screen"):
        """Reads until `condition(screen)`; returns the timestamp of the bytes that made it so."""
        if condition(self.screen):
            return time.perf_counter_ns()
        end = time.monotonic() + timeout_s
        while time.monotonic() < end:
            got = self.read(max(0.0, end - time.monotonic()))
            if got and condition(self.screen):
                return got[0]
        raise TimeoutError(f"never saw {what}; the screen shows:\n" + self.dump())

    def drain(self, quiet_s=0.02):
        """Reads until nothing more comes for `quiet_s`."""
        while self.read(quiet_s):
            pass

    def write(self, data):
        os.write(self.master, data)

    def dump(self):
        return "\n".join(self.screen.text(r).rstrip() for r in range(1, self.screen.rows + 1))

    def tail(self):
        return self.output[-2000:].decode("utf-8", "replace")

    def stop(self, keys=None, timeout_s=5.0):
        if self.process.poll() is None:
            try:
                if keys:
                    self.write(keys)
                    self.process.wait(timeout=1.0)
            except subprocess.TimeoutExpired:
                pass
            if self.process.poll() is None:
                self.process.send_signal(signal.SIGTERM)
            try:
                while self.process.poll() is None and self.read(0.05) is not None:
                    pass
                self.process.wait(timeout=timeout_s)
            except (subprocess.TimeoutExpired, EOFError):
                pass
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
        os.close(self.master)


# --- LINKCHK's screen ----------------------------------------------------

LEGEND = " F1 - HELP   F2 - CLR   F3 - BEACON   F4 - MODE     KM-450 link test   ESC-quit "


def main_screen_drawn(screen):
    return (screen.text(25) == LEGEND and screen.text(1).startswith(" Receiving ")
            and screen.text(14).startswith(" Receive "))


def status_shows(text):
    return lambda screen: text in screen.text(1)


# --- Lines ---------------------------------------------------------------


@contextmanager
def pty_pair():
    """Two linked pseudo-terminals (socat): yields (near path, far path)."""
    directory = tempfile.mkdtemp(prefix="linkchk-bench-")
    # The port's lock file is named after the link: a name of this run's own,
    # so that two benches on one machine do not take each other's line for busy.
    unique = os.path.basename(directory).rsplit("-", 1)[-1]
    near, far = (os.path.join(directory, f"{end}-{unique}") for end in ("near", "far"))
    socat = subprocess.Popen(
        ["socat", f"pty,raw,echo=0,link={near}", f"pty,raw,echo=0,link={far}"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        end = time.monotonic() + 5
        while not (os.path.exists(near) and os.path.exists(far)):
            if time.monotonic() > end or socat.poll() is not None:
                raise RuntimeError("socat made no pty pair")
            time.sleep(0.01)
        yield near, far
    finally:
        socat.terminate()
        socat.wait()
        shutil.rmtree(directory, ignore_errors=True)


def open_far_end(path):
    """The far end of a line, raw, for writing bytes into the line and reading
    what the program sends (which nobody needs, so it is read and dropped)."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    attributes = termios.tcgetattr(fd)
    attributes[0] = attributes[1] = attributes[3] = 0  # iflag, oflag, lflag: raw
    attributes[6][termios.VMIN], attributes[6][termios.VTIME] = 1, 0
    termios.tcsetattr(fd, termios.TCSANOW, attributes)
    return fd


@contextmanager
def sim_dir():
    """A private simulator directory, so runs never meet other stations."""
    directory = tempfile.mkdtemp(prefix="linkchk-bench-sim-")
    try:
        yield directory
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def linkchk_on_pty(args, line_path):
    return [args.bin, "--device", line_path, "--ignore-dsr", "/1"]


def modem_lines_shim(args):
    """The LD_PRELOAD shim that gives a pty modem-control lines, or None."""
    path = os.path.join(args.build_dir, "bench", "libfake_modem_lines.so")
    return path if os.path.exists(path) else None


def linkchk_on_device(args, line_path, dsr_off_file=None):
    """argv and environment for LINKCHK on a pty that looks like a serial
    device with modem lines (no --ignore-dsr): DSR on, or off while
    `dsr_off_file` exists."""
    env = {"LD_PRELOAD": modem_lines_shim(args)}
    if dsr_off_file:
        env["LINKCHK_BENCH_DSR_OFF"] = dsr_off_file
    return [args.bin, "--device", line_path, "/1"], env


def linkchk_sim(args, *more):
    return [args.bin, "--sim", *more, "/1"]


def picocom_on(line_path, *more):
    return ["picocom", *more, line_path]


def start_linkchk(argv, env=None):
    program = OnPty(argv, env)
    program.wait_for(main_screen_drawn, 10, "the main screen")
    program.drain(0.1)
    return program


def start_launcher(args):
    """The C launcher that times a start from execve (bench/start_launcher.c)."""
    path = os.path.join(args.build_dir, "bench", "start_launcher")
    if not os.access(path, os.X_OK):
        raise FileNotFoundError(f"no {path}: build with -DLINKCHK_BENCH=ON")
    return path


def start_picocom(argv):
    program = OnPty(argv)
    program.wait_for(lambda s: "Terminal ready" in s.joined(1, ROWS), 10, "picocom's banner")
    program.drain(0.1)
    return program
