#!/usr/bin/env python3
"""An operator who types ahead, on the real-time simulator with the echo peer.

  bench/typing_ahead.py --bin PATH [--minutes 10] [--gap 0.5,6] [--seed 1]

Runs the program in its own tmux and the monitor on its own channel, types a
message (each text different, 5 to 40 characters, sent with one send-keys, as a
paste would come) at random times uniformly between the two gaps for the given
minutes, waits for the channel to fall quiet, and prints what became of them:
messages typed, queued and refused (a text no check bytes fit), messages that
reached the air as typed (A's data frames),
keys lost (typed keys whose message never went out as typed), echoes shown at
A, and time-outs in A's log.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import tempfile
import time

ACK = "AA 55 30 31 30 31 30 31 41 43 4B 0D"


def frames_of(monitor, station):
    """The texts of the data frames `station` put on the air, in order."""
    texts = []
    for line in monitor.splitlines():
        fields = line.split()
        if len(fields) < 2 or not fields[1].startswith(station):
            continue
        _, _, hexbytes = line.partition(": ")
        if hexbytes == ACK or not hexbytes.startswith("AA 55"):
            continue
        body = bytes(int(h, 16) for h in hexbytes.split()[6:-1])
        texts.append(body.decode("latin-1"))
    return texts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--gap", default="0.5,6")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", action="store_true", help="keep the log and the monitor's output")
    args = parser.parse_args()
    low, high = (float(x) for x in args.gap.split(","))
    dice = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="typing-ahead-")
    env = dict(os.environ, LINKCHK_SIM_DIR=os.path.join(work, "sim"), LANG="C.UTF-8")
    tmux = ["tmux", "-L", "typing-ahead-%d" % os.getpid()]
    channel = "typing%d" % os.getpid()
    log = os.path.join(work, "a.log")
    with open(os.path.join(work, "monitor"), "w") as monitor_out:
        monitor = subprocess.Popen([args.bin, "--monitor", "--channel", channel],
                                   stdout=monitor_out, env=env)
        time.sleep(0.3)
        cmd = "%s --sim --channel %s --station A --peer echo --seed %d --log %s /1" % (
            args.bin, channel, args.seed, log)
        subprocess.run(tmux + ["new-session", "-d", "-s", "t", "-x", "80", "-y", "25", cmd],
                       check=True, env=env)
        time.sleep(1)
        typed = []
        end = time.monotonic() + args.minutes * 60
        while True:
            time.sleep(dice.uniform(low, high))
            if time.monotonic() >= end:
                break
            text = "m%d " % (len(typed) + 1)
            text += "".join(dice.choice("abcdefghijklmnopqrstuvwxyz ")
                            for _ in range(dice.randint(2, 36)))
            typed.append(text)
            subprocess.run(tmux + ["send-keys", "-t", "t", "-l", text], check=True)
            subprocess.run(tmux + ["send-keys", "-t", "t", "Enter"], check=True)
        # Until nothing has gone on the air for 40 s (longer than a time-out).
        last = os.path.getsize(monitor_out.name)
        quiet_since = time.monotonic()
        while time.monotonic() - quiet_since < 40:
            time.sleep(2)
            size = os.path.getsize(monitor_out.name)
            if size != last:
                last, quiet_since = size, time.monotonic()
        subprocess.run(tmux + ["send-keys", "-t", "t", "Escape"])
        time.sleep(1)
        subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL)
        monitor.terminate()
        monitor.wait()
    with open(monitor_out.name) as f:
        air = f.read()
    with open(log, errors="replace") as f:
        log_text = f.read()
    from_a = frames_of(air, "A")
    on_air = set(from_a)
    lost = [t for t in typed if t not in on_air and sum(t.encode("latin-1")) % 512 != 511]
    keys_lost = sum(len(t) + 1 for t in lost)
    echoes = len(re.findall(r" event shown ", log_text)) or len(re.findall(r" shown ", log_text))
    time_outs = len(re.findall(r"event time-out", log_text))
    queued = len(re.findall(r" event queued ", log_text))
    # A text whose byte values add up to 511 (mod 512) has no check bytes: refused, rightly.
    refused = [t for t in typed if sum(t.encode("latin-1")) % 512 == 511]
    print("queued=%d refused=%d " % (queued, len(refused)), end="")
    print("typed=%d on_air=%d lost=%d keys_lost=%d of %d echoes_shown=%d time_outs=%d "
          "frames_from_A=%d" % (len(typed), len(typed) - len(lost), len(lost), keys_lost,
                                sum(len(t) + 1 for t in typed), echoes, time_outs, len(from_a)))
    if lost:
        print("lost: " + "; ".join(lost[:10]))
    if args.keep:
        print("kept in " + work)
    else:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
