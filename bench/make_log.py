#!/usr/bin/env python3
"""Writes a traffic log of a long run, as a station writes it, for the report.

  bench/make_log.py OUT --lines N [--junk] [--crlf] [--messages-per-run M] [--seed S]
  bench/make_log.py OUT --messages N [--crlf] [--seed S]     one test run of N messages

Each message is queued, keyed and sent, one in five sent again at attempt 2
(and one in fifty timed out after five), acknowledged with its round trip, and
echoed back as a frame read in two pieces, which the station acknowledges. Each
run ends with the stats line its events give and an end line, so the report's
figures agree with the run's own. --junk writes N lines that are no log lines.
"""

import argparse
import random

ACK = "AA 55 30 31 30 31 30 31 41 43 4B 0D"


def hexbytes(data):
    return f"bytes={len(data)}:" + "".join(f" {b:02X}" for b in data)


class Run:
    def __init__(self, out, rng, t, index, crlf, test):
        self.out, self.rng, self.t, self.eol = out, rng, t, "\r\n" if crlf else "\n"
        self.f = dict(typed=0, refused=0, first=0, retries=0, resends=0, timeouts=0, shown=0,
                      repeats=0, badcheck=0, bytes=0, beacons=0, lines=0)
        self.ack_at = [0] * 5
        self.rtts, self.keyed_ms, self.frame_bytes, self.seq, self.start = [], 0, 0, 0, t
        self.lines, self.index = 0, index
        self.line(f"event start log=3 date=2026-12-24T23:{index % 60:02d}:00+00:00 version=0.1.0 "
                  f"port=COM1 station=A mode=filtered peer=echo loss=20 bit-errors=0 seed=7 "
                  f"{f'test={test} pass=90 ' if test else ''}test-length=40 gap=0 "
                  f"site=Hill%20top device=simulated KM-450")

    def line(self, text):
        self.out.write(f"{self.t / 1000:.3f} {text}{self.eol}")
        self.lines += 1

    def key(self, data):
        lead, tail = 494, 275
        ms = len(data) * 8 + 3  # 1200 bit/s, about 8.3 ms a byte
        self.line(f"tx lead={lead} data={ms} tail={tail} {hexbytes(data)}")
        self.keyed_ms += lead + ms + tail
        self.t += lead + ms + tail
        return self.t

    def rx(self, data):
        self.line("rx " + hexbytes(data))
        self.f["bytes"] += len(data)

    def message(self):
        self.seq = self.seq % 255 + 1
        text = bytes(self.rng.choice(b"abcdefghijklmnopqrstuvwxyz ") for _ in range(40)) + b"\r"
        frame = bytes([0xAA, 0x55, self.seq, 0x12, 0x34, len(text)]) + text
        self.f["typed"] += 1
        self.line(f"event queued seq={self.seq} length={len(text) - 1}")
        roll = self.rng.random()
        attempts = 5 if roll < 0.02 else 2 if roll < 0.22 else 1
        for attempt in range(1, attempts + 1):
            sent_at = self.key(frame)
            self.line(f"event sent seq={self.seq} attempt={attempt} "
                      f"{'first' if attempt == 1 else 'retry'}")
            self.f["first" if attempt == 1 else "retries"] += 1
            if attempt < attempts or roll < 0.02:
                self.t += 4000
        if roll < 0.02:
            self.line("event time-out")
            self.f["timeouts"] += 1
            return
        rtt = 300 + self.rng.randrange(30)
        self.t = sent_at + rtt
        self.rx(bytes.fromhex(ACK.replace(" ", "")))
        self.line(f"event ack attempt={attempts} rtt={rtt / 1000:.3f}")
        self.ack_at[attempts - 1] += 1
        self.rtts.append(rtt)
        self.frame_bytes += 12
        # The echo comes back in two reads; the station acknowledges it.
        self.t += 700
        self.rx(frame[:20])
        self.t += 200
        self.rx(frame[20:])
        self.line(f"event shown seq={self.seq} length={len(text) - 1}")
        self.f["shown"] += 1
        self.frame_bytes += 7 + len(text) - 1
        self.key(bytes.fromhex(ACK.replace(" ", "")))
        self.t += 10

    def finish(self):
        def pct(p):
            if not self.rtts:
                return "-"
            s = sorted(self.rtts)
            rank = max(1, min(len(s), -(-p * len(s) // 100)))
            return f"{s[rank - 1] / 1000:.3f}"
        f, length = self.f, self.t - self.start
        duty = 100.0 * self.keyed_ms / length if length else 0.0
        acks = " ".join(f"ack{i + 1}={n}" for i, n in enumerate(self.ack_at))
        self.line(f"stats typed={f['typed']} refused=0 first={f['first']} retries={f['retries']} "
                  f"resends=0 acked={sum(self.ack_at)} {acks} stray=0 timeouts={f['timeouts']} "
                  f"rtt_min={pct(0)} rtt_median={pct(50)} rtt_p90={pct(90)} rtt_max={pct(100)} "
                  f"shown={f['shown']} repeats=0 badcheck=0 bytes={f['bytes']} "
                  f"noframe={max(0, f['bytes'] - self.frame_bytes)} beacons=0 lines=0 "
                  f"keyed={self.keyed_ms / 1000:.3f} duty={duty:.1f} length={length / 1000:.3f}")
        end = 23 * 3600 + self.index % 60 * 60 + length // 1000
        day = 24 + end // 86400
        end %= 86400
        self.line(f"event end date=2026-12-{day:02d}T{end // 3600:02d}:{end // 60 % 60:02d}:"
                  f"{end % 60:02d}+00:00")


def write_log(path, lines, junk=False, crlf=False, per_run=0, seed=7):
    rng = random.Random(seed)
    eol = "\r\n" if crlf else "\n"
    with open(path, "w", newline="", buffering=1 << 20) as out:
        if junk:
            for i in range(lines):
                out.write(f"junk {i} that is no line of the log{eol}")
            return
        written, t, index = 0, 0, 0
        while written < lines:
            run = Run(out, rng, t, index, crlf, per_run)
            count = 0
            # Leave room for the stats and end lines.
            while run.lines + written < lines - 12 and (not per_run or count < per_run):
                run.message()
                count += 1
            run.finish()
            written += run.lines
            t, index = run.t + 1000, index + 1
            if written >= lines - 12:
                break


def write_run(path, messages, crlf=False, seed=7):
    rng = random.Random(seed)
    with open(path, "w", newline="") as out:
        run = Run(out, rng, 0, 0, crlf, messages)
        for _ in range(messages):
            run.message()
        run.finish()


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("out")
    p.add_argument("--lines", type=int)
    p.add_argument("--messages", type=int)
    p.add_argument("--junk", action="store_true")
    p.add_argument("--crlf", action="store_true")
    p.add_argument("--messages-per-run", type=int, default=0)
    p.add_argument("--seed", type=int, default=7)
    a = p.parse_args()
    if a.messages:
        write_run(a.out, a.messages, a.crlf, a.seed)
    elif a.lines:
        write_log(a.out, a.lines, a.junk, a.crlf, a.messages_per_run, a.seed)
    else:
        p.error("give --lines or --messages")


if __name__ == "__main__":
    main()
