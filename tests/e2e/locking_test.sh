#!/usr/bin/env bash
# A port in use: a second LINKCHK on the same device, and another program that
# holds the device's flock lock, are each refused with a clear message and
# status 1, and the station that has the port goes on working. (UUCP lock files
# live in /var/lock, which a test must not touch: the unit tests of the serial
# device cover them with a lock directory of their own.)
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/terminal_guard.sh"

# refused NAME DEVICE: a station on DEVICE must end at once with status 1 and an
# "in use" message naming the device, the terminal as it was.
refused() {
  local name=$1 device=$2
  guarded_pane "$name" "$BIN --device $device --ignore-dsr /2 2> $E2E_TMP/$name.err"
  expect_eq "$name exit status" "$(wait_exit "$name")" 1
  expect_restored "$name"
  local message
  message=$(cat "$E2E_TMP/$name.err")
  [[ "$message" == "linkchk: $device is in use by another program"*"end that program first" ]] ||
    fail "$name: message [$message]"
}

# --- A second LINKCHK on the port of a running one.
pty_pair "$E2E_TMP/line" "$E2E_TMP/far"
cat "$E2E_TMP/far" > "$E2E_TMP/air" &
start_pane first "$BIN --device $E2E_TMP/line --ignore-dsr /1"
wait_for first "^ Receiving " || finish
refused second "$E2E_TMP/line"

# The first still types, sends and shows what the far end sends.
t send-keys -t e2e:first "still here" Enter
wait_for first "Waiting for ack" 3
end=$((SECONDS + 3))
until grep -q "still here" "$E2E_TMP/air" || [ $SECONDS -ge $end ]; do sleep 0.05; done
grep -q "still here" "$E2E_TMP/air" || fail "the first station's frame never reached the far end"
t send-keys -t e2e:first F4
wait_for first "\(No Filter\)"
printf 'answer' > "$E2E_TMP/far"
wait_for first "^answer" 3

# --- Another program holds the lock (flock(1) on a descriptor of this shell, so
# that closing it frees the port again).
pty_pair "$E2E_TMP/held" "$E2E_TMP/held-far"
exec {held_fd}<"$E2E_TMP/held"
flock -x -n "$held_fd" || fail "flock could not take the lock"
refused held "$E2E_TMP/held"
exec {held_fd}<&-
# With the lock gone the port is free.
start_pane freed "$BIN --device $E2E_TMP/held --ignore-dsr /2"
wait_for freed "^ Receiving " 5

for p in first freed; do t send-keys -t "e2e:$p" Escape; done
for p in first freed; do expect_eq "$p exit" "$(wait_exit "$p")" 0; done
finish
