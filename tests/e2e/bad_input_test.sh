#!/usr/bin/env bash
# Bad command lines, one table: each gives its message (standard error, or the
# usage and port-not-found texts on standard output) and its exit status (2 for
# usage and bad options, 1 for a device that is not a serial port), and none
# creates or touches anything: not the simulator's directory, not the path it
# names, nothing next to that path.
source "$(dirname "$0")/lib.sh"

area="$E2E_TMP/area"
mkdir -p "$area/dir"
echo "keep" > "$area/file"
mkfifo "$area/fifo"
export LINKCHK_SIM_DIR="$area/sim"

# Both texts byte for byte, each line ended by a newline.
usage=$(printf '%s\n' 'You must specify which serial port to use!' '' 'LINKCHK /1 for COM1' \
  '        /2 for COM2' '        /3 for COM3' '        /4 for COM4' .)
not_found=$(printf '%s\n' 'No serial port found on COM1:' .)
see=' (see linkchk --help)'
u64_max=18446744073709551615
list='; linkchk --list-ports shows the serial ports found'
not_serial=": not a serial port$list"
no_device=": no such device$list"
hint='linkchk: /1 to /4 choose COM1 to COM4, --device PATH names a device for that port, --sim runs without a radio, --help lists every option'
name_rule=': use 1 to 64 of A-Z a-z 0-9 . _ - @, not starting with a dot'

# status | stdout (the usage or the port-not-found text) | stderr | arguments
cases=(
  "2||linkchk: --channel: \"../x\" is not a name$name_rule$see|--sim --channel ../x /1"
  "2||linkchk: --station: \"a/b\" is not a name$name_rule$see|--sim --station a/b /1"
  "2||linkchk: --loss: \"-5\" is not a number from 0 to 100$see|--sim --loss -5 /1"
  "2||linkchk: --loss: \"abc\" is not a number from 0 to 100$see|--sim --loss abc /1"
  "2||linkchk: --bit-errors: \"2\" is not a number from 0 to 1$see|--sim --bit-errors 2 /1"
  "2||linkchk: --seed: \"-1\" is not a whole number from 0 to $u64_max$see|--sim --seed -1 /1"
  "2||linkchk: --peer: \"x\" is neither ack nor echo$see|--sim --peer x /1"
  "1|not_found|linkchk: --device $area/file$not_serial|--device $area/file /1"
  "1|not_found|linkchk: --device $area/dir$not_serial|--device $area/dir /1"
  "1|not_found|linkchk: --device $area/missing$no_device|--device $area/missing /1"
  "1|not_found|linkchk: --device $area/fifo$not_serial|--device $area/fifo /1"
  "1|not_found|linkchk: --device /dev/null$not_serial|--device /dev/null /1"
  "2||linkchk: --device needs a value$see|/1 --device"
  "2|usage|$hint|/5"
  "2|usage|$hint|/1 /2"
  "2|usage|$hint|--sim /1 /2"
  "2|usage|$hint|"
  "2|usage|linkchk: use --device /dev/ttyUSB0 /1|/dev/ttyUSB0"
  "2|usage|linkchk: use --device $area/file /2|$area/file /2"
  "2||linkchk: unknown option --bogus$see|--bogus /1"
  "2||linkchk: unknown option -x$see|-x /1"
  "2||linkchk: -b does not apply: the KM-450 runs at 1200 bit/s 8N1 without flow control, fixed; choose the port with /1 to /4 and its device with --device PATH$see|-b 9600 /1"
  "2||linkchk: --channel is an option of the simulator: add --sim or --monitor$see|--channel x /1"
  "2||linkchk: --monitor takes no port switch (\"/1\")$see|--monitor /1"
)

# Every path under the area with its type, size and modification time.
snapshot() { find "$area" -printf '%p %y %s %T@\n' | sort; }

for row in "${cases[@]}"; do
  IFS='|' read -r want_status out_text want_err args <<< "$row"
  want_out=${out_text:+${!out_text}}
  want_out=${want_out%.}
  before=$(snapshot)
  set +e
  # shellcheck disable=SC2086  # the arguments are words
  timeout 10 "$BIN" $args < /dev/null > "$E2E_TMP/out" 2> "$E2E_TMP/err"
  status=$?
  set -e
  expect_eq "[$args] status" "$status" "$want_status"
  expect_eq "[$args] stdout" "$(cat "$E2E_TMP/out"; echo .)" "$want_out."
  expect_eq "[$args] stderr" "$(cat "$E2E_TMP/err")" "$want_err"
  expect_eq "[$args] paths" "$(snapshot)" "$before"
done
[ -e "$area/sim" ] && fail "the simulator's directory was created"

# A pty its master never unlocked (its open fails): sysfs does not know ptys,
# so only the open, after the lock, tells that it is no port; the text is the
# same, and neither the lock nor the log named is left.
python3 -c '
import fcntl, os, struct, sys, time
master = os.open("/dev/ptmx", os.O_RDWR | os.O_NOCTTY)
number = struct.unpack("I", fcntl.ioctl(master, 0x80045430, bytes(4)))[0]  # TIOCGPTN
print(f"/dev/pts/{number}", flush=True)
time.sleep(30)' > "$E2E_TMP/locked" &
holder=$!
for _ in $(seq 100); do [ -s "$E2E_TMP/locked" ] && break; sleep 0.05; done
locked=$(cat "$E2E_TMP/locked")
set +e
timeout 10 "$BIN" --device "$locked" --ignore-dsr --log "$E2E_TMP/locked.log" /1 < /dev/null \
  > "$E2E_TMP/out" 2> "$E2E_TMP/err"
status=$?
set -e
kill "$holder"
expect_eq "[locked pty] status" "$status" 1
expect_eq "[locked pty] stdout" "$(cat "$E2E_TMP/out"; echo .)" "$not_found"
expect_eq "[locked pty] stderr" "$(cat "$E2E_TMP/err")" "linkchk: --device $locked$not_serial"
expect_eq "[locked pty] lock files" "$(ls -A "$LINKCHK_LOCK_DIR")" ""
[ -e "$E2E_TMP/locked.log" ] && fail "[locked pty] the log was created"

# The terminal the program runs in is no serial port for it, by any name.
for own in '$(tty)' /dev/tty; do
  name=own-${own//[^a-z]/}
  start_pane "$name" "$BIN --device $own --ignore-dsr /1 2> $E2E_TMP/$name.err"
  expect_eq "[--device $own] status" "$(wait_exit "$name")" 1
  grep -q "is the terminal this program runs in; the radio needs a serial port of its own" \
    "$E2E_TMP/$name.err" || fail "[--device $own] stderr: $(cat "$E2E_TMP/$name.err")"
done
expect_eq "the named file" "$(cat "$area/file")" "keep"
finish
