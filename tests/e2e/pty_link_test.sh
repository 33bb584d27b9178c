#!/usr/bin/env bash
# Two real stations on the two ends of a pty pair: the Filtered handshake, an
# Unfiltered exchange and Beacon mode as the operators see them; and one station
# talking to nobody: five sends, then the time-out.
source "$(dirname "$0")/lib.sh"

# --- Nobody answers: the far end only records what arrives.
pty_pair "$E2E_TMP/lone" "$E2E_TMP/lone-far"
cat "$E2E_TMP/lone-far" > "$E2E_TMP/air" &
start_pane lone "$BIN --device $E2E_TMP/lone --ignore-dsr /1"
wait_for lone "Receiving" || finish
t send-keys -t e2e:lone "abc" Enter

# --- Two stations.
pty_pair "$E2E_TMP/a" "$E2E_TMP/b"
start_pane a "$BIN --device $E2E_TMP/a --ignore-dsr /1"
start_pane b "$BIN --device $E2E_TMP/b --ignore-dsr /2"
wait_for a "Receiving" && wait_for b "Receiving" || finish

t send-keys -t e2e:a "hello" Enter
wait_for a "Transmitting Message  1 " 3
wait_for a "Waiting for ack" 3
wait_for b "^hello" 5
wait_for a "^ Receiving " 5
expect_eq "shown once at b" "$(screen_of b | grep -c '^hello')" 1
expect_eq "a's receive window stays empty" "$(row_of a 2 | tr -d ' ')" ""

# Unfiltered both ways: raw text with the carriage return as its glyph.
t send-keys -t e2e:a F4
t send-keys -t e2e:b F4
wait_for a "\(No Filter\)" && wait_for b "\(No Filter\)"
t send-keys -t e2e:b "raw" Enter
wait_for a "^raw♪" 5

# Beacon mode at a; b (back in Filtered mode) shows each beacon once.
t send-keys -t e2e:b F4
wait_for b "   \(Filter\)"
t send-keys -t e2e:b F2
t send-keys -t e2e:a F3
wait_for a "Transmit beacon on!  Any key to exit" 3
wait_for b "^Testing \.\.\.The quick brown fox" 6
sleep 2.5
beacons=$(screen_of b | grep -c "^Testing ...The quick brown fox jumped over the lazy dogs back! 1234567890")
[ "$beacons" -ge 2 ] || fail "b shows $beacons beacons after 4.5 s"
t send-keys -t e2e:a x
wait_for a "^ Receiving " 3

# --- The lone station gave up after the fifth send.
wait_for lone "\*\*\* Time out error! No acknowledge received! \*\*\*" 40
frames=$(od -An -tx1 -v "$E2E_TMP/air" | tr -s ' \n' ' ' | grep -o "aa 55 01 27 ff 03 61 62 63 0d" | wc -l)
expect_eq "sends before the time-out" "$frames" 5
expect_eq "lone status" "$(row_of lone 1 | cut -c1-11)" " Receiving "

for p in lone a b; do t send-keys -t e2e:$p Escape; done
for p in lone a b; do expect_eq "$p exit" "$(wait_exit $p)" 0; done
finish
