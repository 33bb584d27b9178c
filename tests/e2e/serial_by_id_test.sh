#!/usr/bin/env bash
# A port's stable name in /dev/serial/by-id (here a by-id directory of the
# test's own, named by LINKCHK_SERIAL_BY_ID, with a link to a pty):
# --list-ports shows it below the device it leads to, --device takes it, and
# the device and its by-id name lock each other out, whichever of the two the
# first station took the port by: by the device's UUCP lock file, and by the
# flock alone where the lock files are out of sight (another lock directory).
source "$(dirname "$0")/lib.sh"

pty_pair "$E2E_TMP/line" "$E2E_TMP/far" || finish
device=$(readlink "$E2E_TMP/line")
export LINKCHK_SERIAL_BY_ID=$E2E_TMP/by-id
mkdir "$LINKCHK_SERIAL_BY_ID"
by_id=$LINKCHK_SERIAL_BY_ID/usb-KM450_Bench_Modem_0042-if00-port0
ln -s "$device" "$by_id"
device_lock=$LINKCHK_LOCK_DIR/LCK..${device#/dev/}
device_lock=${device_lock//pts\//pts_}

# --- The listing: the pty, which sysfs does not know, with its by-id name.
listing=$("$BIN" --list-ports)
block="$(printf '%-15s      serial device\n  also %s' "$device" "$by_id")"
[[ "$listing" == *"$block"* ]] || fail "--list-ports lacks [$block]: [$listing]"
[[ "$listing" == *'An "also" name stays the same when the adapter is plugged in again; --device takes it too'* ]] ||
  fail "--list-ports does not say what an \"also\" name is for: [$listing]"

# refused NAME PATH PATTERN [LOCK_DIR]: a station on PATH ends at once with
# status 1 and "linkchk: PATH is in use by PATTERN".
refused() {
  local name=$1 path=$2 pattern=$3 lock_dir=${4:-$LINKCHK_LOCK_DIR}
  start_pane "$name" "env LINKCHK_LOCK_DIR=$lock_dir $BIN --device $path --ignore-dsr /2 2> $E2E_TMP/$name.err"
  expect_eq "$name exit status" "$(wait_exit "$name")" 1
  local message
  message=$(cat "$E2E_TMP/$name.err")
  [[ "$message" == "linkchk: $path is in use by "$pattern ]] || fail "$name: message [$message]"
}
mkdir "$E2E_TMP/other-locks"
flock_refusal="another program (it holds the port's lock); end that program first"

# --- The device first: its by-id name is refused.
start_pane device "$BIN --device $device --ignore-dsr /1"
wait_for device "^ Receiving " || finish
pid=$(cat "$device_lock")
refused by-id "$by_id" "process ${pid// /} (lock file $device_lock);"*
refused by-id-flock "$by_id" "$flock_refusal" "$E2E_TMP/other-locks"
t send-keys -t e2e:device Escape
expect_eq "device exit" "$(wait_exit device)" 0

# --- The by-id name first: it locks the device, and the device is refused.
start_pane named "$BIN --device $by_id --ignore-dsr /1"
wait_for named "^ Receiving " || finish
pid=$(cat "$device_lock")
expect_eq "lock file of the link's name" "$(cat "$LINKCHK_LOCK_DIR/LCK..${by_id##*/}")" "$pid"
refused device-again "$device" "process ${pid// /} (lock file $device_lock);"*
refused device-flock "$device" "$flock_refusal" "$E2E_TMP/other-locks"
t send-keys -t e2e:named Escape
expect_eq "named exit" "$(wait_exit named)" 0
expect_eq "lock files left" "$(ls "$LINKCHK_LOCK_DIR")" ""
finish
