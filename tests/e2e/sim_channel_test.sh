#!/usr/bin/env bash
# The simulator as a user meets it: the echo peer (in both modes), two terminals on one
# channel in both modes, and the monitor capturing what went over the air.
source "$(dirname "$0")/lib.sh"

# --- One station and the echo peer.
start_pane echo "$BIN --sim --channel solo --peer echo /1"
wait_for echo "Receiving" || finish
t send-keys -t e2e:echo "hello" Enter
wait_for echo "Transmitting Message  1 " 3
wait_for echo "Waiting for ack" 3
wait_row echo 2 "^hello" 8
wait_for echo "^ Receiving " 5
# In Unfiltered mode the peer sends a line back as it came, raw.
t send-keys -t e2e:echo F2 F4
wait_for echo "\(No Filter\)" 3
t send-keys -t e2e:echo "raw line" Enter
wait_row echo 2 "^raw line♪" 5

# --- Two stations on one channel, with the monitor listening.
"$BIN" --monitor --channel chat > "$E2E_TMP/monitor" &
monitor=$!
sleep 0.3
start_pane a "$BIN --sim --channel chat --station A /1"
start_pane b "$BIN --sim --channel chat --station B /2"
wait_for a "Receiving" && wait_for b "Receiving" || finish

t send-keys -t e2e:a "abc" Enter
wait_for b "^abc" 5
wait_for a "^ Receiving " 5
t send-keys -t e2e:b "hi" Enter
wait_for a "^hi" 5

t send-keys -t e2e:a F4
t send-keys -t e2e:b F4
wait_for a "\(No Filter\)" && wait_for b "\(No Filter\)"
t send-keys -t e2e:a "raw" Enter
wait_for b "^raw♪" 5
sleep 1

kill -INT $monitor
wait $monitor || fail "monitor exit status $?"
grep -qE '^[0-9]+\.[0-9]{3} A lead=[0-9]+ data=83 tail=[0-9]+ bytes=10: AA 55 01 27 FF 03 61 62 63 0D$' \
  "$E2E_TMP/monitor" || fail "monitor: no first frame of A"
grep -qE '^[0-9]+\.[0-9]{3} B lead=[0-9]+ data=100 tail=[0-9]+ bytes=12: AA 55 30 31 30 31 30 31 41 43 4B 0D$' \
  "$E2E_TMP/monitor" || fail "monitor: no acknowledgement from B"
grep -qE ' A lead=[0-9]+ data=[0-9]+ tail=[0-9]+ bytes=4: 72 61 77 0D$' "$E2E_TMP/monitor" ||
  fail "monitor: no Unfiltered raw text"
[ $failures -eq 0 ] || cat "$E2E_TMP/monitor" >&2

for p in echo a b; do t send-keys -t e2e:$p Escape; done
for p in echo a b; do expect_eq "$p exit" "$(wait_exit $p)" 0; done
expect_eq "channel directories left empty" "$(find "$LINKCHK_SIM_DIR" -type s | wc -l)" 0
finish
