#!/usr/bin/env bash
# A terminal that stops reading (its tmux server stopped, as a frozen remote
# session would be) while received bytes keep changing the screen: the
# station goes on, and SIGTERM still ends it at once through its normal end,
# status 0; the screen it could not write is dropped.
source "$(dirname "$0")/lib.sh"

pty_pair "$E2E_TMP/line" "$E2E_TMP/far"
start_pane main "$BIN --device $E2E_TMP/line --ignore-dsr /1"
wait_for main "^ Receiving " || finish
t send-keys -t e2e:main F4
wait_for main "\(No Filter\)" || finish
shell=$(t display -p -t e2e:main '#{pane_pid}')
program=$(pgrep -P "$shell" | head -1)
[ -n "$program" ] || { fail "no program under the pane's shell"; finish; }
server=$(t display -p '#{pid}')

kill -STOP "$server"
# Far more screen changes than the terminal's buffers hold.
head -c $((4 << 20)) /dev/urandom > "$E2E_TMP/far" &
feeder=$!
sleep 2
# The station still takes what arrives while its terminal is stalled.
[ -d "/proc/$program" ] || fail "the program ended while its terminal was stalled"

start=$(date +%s%N)
kill -TERM "$program"
while [ -d "/proc/$program" ] && [ $(($(date +%s%N) - start)) -lt 5000000000 ]; do sleep 0.02; done
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
[ -d "/proc/$program" ] && fail "SIGTERM did not end the program within 5 s of a stalled terminal"
# Far sooner as a rule; the bound leaves room for a sanitizer build's exit on a
# loaded machine.
[ "$elapsed_ms" -lt 3000 ] || fail "SIGTERM took $elapsed_ms ms to end the program"
kill "$feeder" 2>/dev/null || true
kill -CONT "$server"
expect_eq "exit status" "$(wait_exit main)" 0
finish
