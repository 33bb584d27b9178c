#!/usr/bin/env bash
# Two real stations on real modem lines (no --ignore-dsr): each on its own pty
# and virtual KM-450, on one simulated channel. The Filtered handshake, an
# Unfiltered exchange both ways and Beacon mode, with the keying of every send
# measured on the modem lines; one station talking to nobody: five sends, then
# the time-out.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/modem_lines.sh"

virtual_station lone lonely || finish
lined_pane lone /1
wait_for lone "^ Receiving " || finish
t send-keys -t e2e:lone "abc" Enter

virtual_station a link && virtual_station b link || finish
lined_pane a /1
lined_pane b /2
wait_for a "^ Receiving " && wait_for b "^ Receiving " || finish
expect_eq "DTR on, RTS off while running" "$(last_lines a)" "dtr=1 rts=0"

t send-keys -t e2e:a "hello" Enter
wait_for a "Waiting for ack" 3
wait_for b "^hello" 5
wait_for a "^ Receiving " 5
expect_eq "shown once at b" "$(screen_of b | grep -c '^hello')" 1

t send-keys -t e2e:a F4
t send-keys -t e2e:b F4
wait_for a "\(No Filter\)" && wait_for b "\(No Filter\)"
t send-keys -t e2e:b "raw" Enter
wait_for a "^raw♪" 5
t send-keys -t e2e:a "back" Enter
wait_for b "^back♪" 5

t send-keys -t e2e:b F4
wait_for b "   \(Filter\)"
t send-keys -t e2e:b F2
t send-keys -t e2e:a F3
wait_for a "Transmit beacon on!  Any key to exit" 3
wait_for b "^Testing \.\.\.The quick brown fox" 6
sleep 2.5
t send-keys -t e2e:a x
wait_for a "^ Receiving " 3
beacons=$(screen_of b | grep -c "^Testing ...The quick brown fox jumped over the lazy dogs back! 1234567890")
[ "$beacons" -ge 2 ] || fail "b shows $beacons beacons"

wait_for lone "\*\*\* Time out error! No acknowledge received! \*\*\*" 40
expect_eq "sends before the time-out" "$(sends lone | wc -l)" 5

for p in lone a b; do t send-keys -t e2e:$p Escape; done
for p in lone a b; do expect_eq "$p exit" "$(wait_exit $p)" 0; done
for p in lone a b; do expect_eq "$p lines after Escape" "$(last_lines $p)" "dtr=0 rts=0"; done
expect_keying a 5
expect_keying b 3
expect_keying lone 5
finish
