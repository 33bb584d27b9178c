#!/usr/bin/env bash
# The README's pty pair, which has no modem lines: a station left answering
# with its echo at one end, a test at the other whose next message goes out
# half a second after each acknowledgement, as the echo of the one before goes
# out too. Neither hears the other's carrier, nor a frame that comes during its
# own send; their retries must fall out of step, not meet until both give up.
# The random parts of the retries leave a rare time-out: the test passes with
# eight of ten, the far end with two time-outs at most.
source "$(dirname "$0")/lib.sh"

count=10
pty_pair "$E2E_TMP/near.dev" "$E2E_TMP/far.dev" || finish
"$BIN" --device "$E2E_TMP/far.dev" --ignore-dsr --answer echo --log "$E2E_TMP/far.log" /2 \
  < /dev/null > "$E2E_TMP/far.out" 2> "$E2E_TMP/far.err" &
far=$!
end=$((SECONDS + 5))
until grep -q ' event start ' "$E2E_TMP/far.log" 2>/dev/null || [ $SECONDS -ge $end ]; do sleep 0.1; done

status=0
"$BIN" --device "$E2E_TMP/near.dev" --ignore-dsr --test $count --test-gap 0.5 --pass 80 \
  --json "$E2E_TMP/near.json" --log "$E2E_TMP/near.log" /1 \
  < /dev/null > "$E2E_TMP/near.out" 2> "$E2E_TMP/near.err" || status=$?
kill -TERM $far
far_status=0
wait $far || far_status=$?

expect_eq "test exit status" "$status" 0
[ "$status" -eq 0 ] || cat "$E2E_TMP/near.out" >&2
expect_eq "answering station's exit status" "$far_status" 0
grep -q "\"test\": $count," "$E2E_TMP/near.json" || fail "near: no JSON of the run"
far_time_outs=$(grep -E '^[0-9.]+ stats ' "$E2E_TMP/far.log" | sed -E 's/.* timeouts=([0-9]+).*/\1/')
[ "${far_time_outs:-9}" -le 2 ] || fail "far: $far_time_outs time-outs"
finish
