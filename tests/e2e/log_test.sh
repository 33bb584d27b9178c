#!/usr/bin/env bash
# --log on the simulator: the frame of "abc" as a tx line, the acknowledgement
# received, the start and end of the run; a second run appends; a log that
# cannot be opened stops the program before it takes the terminal, and so does a
# FIFO nobody reads (without waiting); a FIFO with a reader is taken; a log that
# cannot be written (/dev/full) stops with a notice while the run goes on.
source "$(dirname "$0")/lib.sh"

log="$E2E_TMP/field.log"
frame_line='^[0-9]+\.[0-9]{3} tx lead=49[0-9] data=8[0-9] tail=27[0-9] bytes=10: AA 55 01 27 FF 03 61 62 63 0D$'

run_once() {
  local name=$1
  start_pane "$name" "$BIN --sim --channel "log-$name" --peer ack --log $log /1"
  wait_for "$name" "Receiving" || finish
  t send-keys -t "e2e:$name" "abc" Enter
  wait_for "$name" "Waiting for ack" 5
  wait_for "$name" "^ Receiving " 5
  t send-keys -t "e2e:$name" Escape
  expect_eq "$name exit status" "$(wait_exit "$name")" 0
}

run_once first
grep -qE "$frame_line" "$log" || fail "no tx line for the frame of abc in: $(cat "$log")"
grep -qE '^[0-9]+\.[0-9]{3} rx bytes=[0-9]+: .*4B' "$log" || fail "no rx line with the acknowledgement"
grep -qE '^0\.[0-9]{3} event start log=3 date=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2} version=[0-9.]+ port=COM1 station=COM1@[0-9]+ mode=filtered peer=ack .*device=simulated KM-450' "$log" ||
  fail "no start event: $(head -n 1 "$log")"
grep -qE '^[0-9]+\.[0-9]{3} event ack attempt=1 rtt=0\.[0-9]{3}$' "$log" || fail "no ack event"
grep -qE '^[0-9]+\.[0-9]{3} stats typed=1 refused=0 first=1 ' "$log" || fail "no stats line"
tail -n 1 "$log" | grep -qE '^[0-9]+\.[0-9]{3} event end date=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[+-][0-9]{2}:[0-9]{2}$' ||
  fail "last line: $(tail -n 1 "$log")"
first_lines=$(wc -l < "$log")

run_once second
expect_eq "first run kept" "$(head -n "$first_lines" "$log" | grep -cE "$frame_line")" 1
expect_eq "runs in the log" "$(grep -c ' event start ' "$log")" 2
expect_eq "frames in the log" "$(grep -cE "$frame_line" "$log")" 2
expect_eq "mode" "$(stat -c %a "$log")" "$(printf '%o' $((0644 & ~$(umask))))"

# A log in a folder that does not exist: a message, status 1, no screen.
start_pane bad "$BIN --sim --log $E2E_TMP/missing/field.log /1 2> $E2E_TMP/bad.err"
expect_eq "bad log exit status" "$(wait_exit bad)" 1
expect_eq "bad log message" "$(cat "$E2E_TMP/bad.err")" \
  "linkchk: cannot open log file $E2E_TMP/missing/field.log: No such file or directory"
screen_of bad | grep -q "Receiving" && fail "the screen was drawn despite the bad log"

# A FIFO that nobody reads: refused at once, not waited for.
mkfifo "$E2E_TMP/fifo"
start_pane nofifo "$BIN --sim --log $E2E_TMP/fifo /1 2> $E2E_TMP/nofifo.err"
expect_eq "FIFO without reader exit status" "$(wait_exit nofifo 5)" 1
expect_eq "FIFO without reader message" "$(cat "$E2E_TMP/nofifo.err")" \
  "linkchk: cannot open log file $E2E_TMP/fifo: it is a FIFO that nobody reads; start its reader first"

# A FIFO with a reader takes the lines.
cat "$E2E_TMP/fifo" > "$E2E_TMP/fifo.out" &
start_pane fifo "$BIN --sim --channel log-fifo --log $E2E_TMP/fifo /1"
wait_for fifo "Receiving" || finish
t send-keys -t "e2e:fifo" Escape
expect_eq "FIFO with reader exit status" "$(wait_exit fifo)" 0
wait
grep -q ' event start log=3 ' "$E2E_TMP/fifo.out" || fail "nothing came through the FIFO"

# A log that cannot be written: one notice, the test goes on, a line at the end.
start_pane full "$BIN --sim --channel log-full --peer ack --log /dev/full /1 2> $E2E_TMP/full.err"
wait_for full "Log stopped: cannot write log file /dev/full: No space left on device" 5 || finish
t send-keys -t "e2e:full" "abc" Enter
wait_for full "Waiting for ack" 5
wait_for full "^ Receiving " 5
expect_eq "full log notices" "$(screen_of full | grep -c 'Log stopped')" 1
t send-keys -t "e2e:full" Escape
expect_eq "full log exit status" "$(wait_exit full)" 0
expect_eq "full log message" "$(cat "$E2E_TMP/full.err")" \
  "linkchk: cannot write log file /dev/full: No space left on device; the log stopped there, the radio test went on"
finish
