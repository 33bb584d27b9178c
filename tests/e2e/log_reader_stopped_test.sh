#!/usr/bin/env bash
# A --log FIFO whose reader shrinks the pipe to 4 KiB and is then stopped
# (SIGSTOP) while the echo peer sends back what we type: the station goes on as
# if nothing were the matter. Typed keys show at once, Escape ends it within the
# 2 s the log's writer has for the rest, and standard error says how many lines
# the reader did not take.
source "$(dirname "$0")/lib.sh"

fifo="$E2E_TMP/log.fifo"
mkfifo "$fifo"
perl -e 'open(my $f, "<", $ARGV[0]) or die; fcntl($f, 1031, 4096); 1 while sysread($f, my $b, 65536)' \
  "$fifo" &
reader=$!
# A stopped reader would not end with the rest: it goes on first.
trap 'kill -CONT "$reader" 2>/dev/null || true; cleanup' EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# wait_ms NAME ROW PATTERN: milliseconds until the row shows PATTERN, or "never" after 5 s.
wait_ms() {
  local start
  start=$(now_ms)
  while [ $(($(now_ms) - start)) -lt 5000 ]; do
    row_of "$1" "$2" | grep -qE -- "$3" && { echo $(($(now_ms) - start)); return; }
    sleep 0.01
  done
  echo never
}

start_pane station "$BIN --sim --channel log-stopped --peer echo --log $fifo /1 2> $E2E_TMP/station.err"
wait_for station "Receiving" || finish
kill -STOP "$reader"
# Two messages out and their echoes back, a byte a line as they arrive: some
# 6 KB of log lines, more than the pipe holds. The second goes once the first
# is back: typed ahead, it keys up as the peer's acknowledgement ends, just as
# the peer's echo does, and the two collide and retry for as long as chance
# wants.
t send-keys -t e2e:station "$(printf 'a%.0s' {1..120})" Enter
wait_row station 2 "^aaaa" 30 || true
t send-keys -t e2e:station "$(printf 'b%.0s' {1..120})" Enter
wait_row station 4 "^bbbb" 30 || true
# The transmit window's fifth row, after the two messages of two rows each.
t send-keys -t e2e:station "x"
echo_ms=$(wait_ms station 19 "^x")
t send-keys -t e2e:station Escape
start=$(now_ms)
status=$(wait_exit station 6)
escape_ms=$(($(now_ms) - start))
echo "reader stopped: key echo $echo_ms ms, Escape to the end $escape_ms ms"

[ "$echo_ms" != never ] && [ "$echo_ms" -lt 1000 ] || fail "typed key shown after $echo_ms ms"
expect_eq "exit status" "$status" 0
[ "$escape_ms" -lt 4000 ] || fail "Escape took $escape_ms ms"
grep -qE '^linkchk: log: [0-9]+ lines dropped, the reader was not reading$' "$E2E_TMP/station.err" ||
  fail "no count of dropped lines: $(cat "$E2E_TMP/station.err")"
kill -CONT "$reader" 2>/dev/null || true
finish
