#!/usr/bin/env bash
# The device goes away under a running station (the other end of its pty pair
# vanishes, as when an adapter is pulled out): the program ends with status 1,
# the terminal as it was, and a message on standard error that names the device
# and the reason. Once while idle, once while a send is on the line.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/terminal_guard.sh"

# lost_pane NAME DEVICE: linkchk on DEVICE, standard error to NAME.err.
lost_pane() {
  guarded_pane "$1" "$BIN --device $2 --ignore-dsr /1 2> $E2E_TMP/$1.err"
}

expect_lost() {
  local name=$1 device=$2
  expect_eq "$name exit status" "$(wait_exit "$name" 10)" 1
  expect_restored "$name"
  local message
  message=$(cat "$E2E_TMP/$name.err")
  [[ "$message" == "linkchk: "*"$device"*"(device unplugged?)"* ]] ||
    fail "$name: message [$message] does not name $device and the reason"
  expect_eq "$name message lines" "$(wc -l < "$E2E_TMP/$name.err")" 1
}

# --- Idle: nothing on the line when the far end goes.
pty_pair "$E2E_TMP/idle" "$E2E_TMP/idle-far"
idle_socat=$!
lost_pane idle "$E2E_TMP/idle"
wait_for idle "^ Receiving " || finish
kill "$idle_socat"
expect_lost idle "$E2E_TMP/idle"

# --- During a send: the far end goes in the middle of the lead.
pty_pair "$E2E_TMP/busy" "$E2E_TMP/busy-far"
busy_socat=$!
lost_pane busy "$E2E_TMP/busy"
wait_for busy "^ Receiving " || finish
t send-keys -t e2e:busy "abc" Enter
wait_for busy "Transmitting Message" 3
kill "$busy_socat"
expect_lost busy "$E2E_TMP/busy"
finish
