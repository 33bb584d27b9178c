#!/usr/bin/env bash
# A station killed while keyed does not jam the simulated channel: the other
# station's message goes out within the modem's transmit time-out (at once,
# since the dead station's socket is seen to be gone). The monitor shows the
# dead station's transmission ended at the time-out, and a monitor whose
# reader has gone (| head -1) ends quietly with status 0; one that cannot
# write says so and ends with status 1.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/terminal_guard.sh"

"$BIN" --monitor --channel dead > "$E2E_TMP/air" &
monitor=$!
(
  set +e
  "$BIN" --monitor --channel dead 2> "$E2E_TMP/head.err" | head -1 > "$E2E_TMP/head.out"
  echo "${PIPESTATUS[0]}" > "$E2E_TMP/head.status"
) &
"$BIN" --monitor --channel dead > /dev/full 2> "$E2E_TMP/full.err" &
full=$!
guarded_pane a "$BIN --sim --channel dead --station A /1"
guarded_pane b "$BIN --sim --channel dead --station B /1"
wait_for a "^ Receiving " && wait_for b "^ Receiving " || finish

t send-keys -t e2e:a "abc" Enter
sleep 0.25  # A is keyed, in the lead of its send
kill -KILL "$(pid_of a)"
killed=$SECONDS
t send-keys -t e2e:b "hi" Enter
end=$((SECONDS + 12))
until grep -q " B lead=" "$E2E_TMP/air" || [ $SECONDS -ge $end ]; do sleep 0.05; done
grep -q " B lead=[0-9]* data=[0-9]* tail=[0-9]* bytes=9: AA 55 01 " "$E2E_TMP/air" ||
  { fail "B's message never went out after A died keyed"; cat "$E2E_TMP/air" >&2; }
[ $((SECONDS - killed)) -le 11 ] || fail "B sent $((SECONDS - killed)) s after A died"

# A's carrier as the monitor saw it: cut at the time-out, nothing carried.
end=$((SECONDS + 12))
until grep -q " A lead=" "$E2E_TMP/air" || [ $SECONDS -ge $end ]; do sleep 0.1; done
grep -qE "^[0-9.]+ A lead=10000 data=0 tail=0 bytes=0:$" "$E2E_TMP/air" ||
  fail "monitor: A's transmission not ended at the time-out"

end=$((SECONDS + 5))
until [ -s "$E2E_TMP/head.status" ] || [ $SECONDS -ge $end ]; do sleep 0.05; done
expect_eq "monitor | head -1: status" "$(cat "$E2E_TMP/head.status" 2>/dev/null)" 0
expect_eq "monitor | head -1: lines" "$(wc -l < "$E2E_TMP/head.out")" 1
expect_eq "monitor | head -1: messages" "$(cat "$E2E_TMP/head.err")" ""
end=$((SECONDS + 5))
while kill -0 $full 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.05; done
kill $full 2>/dev/null || true
status=0
wait $full || status=$?
expect_eq "monitor > /dev/full: status" "$status" 1
grep -q "cannot write the monitor's output: No space left on device" "$E2E_TMP/full.err" ||
  fail "monitor > /dev/full: no message [$(cat "$E2E_TMP/full.err")]"

kill -INT $monitor
wait $monitor || fail "monitor exit status $?"
t send-keys -t e2e:b Escape
expect_eq "b exit" "$(wait_exit b)" 0
finish
