#!/usr/bin/env bash
# --test without a terminal, as a script or a CI job runs it: standard input
# from /dev/null, standard output to a file. A test over a lossy channel ends
# with 0 or 3 as its table says; one that a SIGTERM ends in the middle ends with
# 4 and says how far it got; plain progress lines on standard error, one a
# message; the radio unkeyed at the end.
source "$(dirname "$0")/lib.sh"
BIN=$(realpath "$BIN")  # the runs start in their own directory

# run NAME OPTIONS...: a headless test in the background; its pid in $E2E_TMP/NAME.pid.
run() {
  local name=$1
  shift
  ( cd "$E2E_TMP" && exec "$BIN" --sim --channel "hl-$name" "$@" --log "$name.log" /1 \
    < /dev/null > "$name.out" 2> "$name.err" ) &
  echo $! > "$E2E_TMP/$name.pid"
}
# ends NAME: waits for NAME's run; its exit status in $status (not in a
# subshell, which could not wait for it).
ends() {
  status=0
  wait "$(cat "$E2E_TMP/$1.pid")" || status=$?
}
# row NAME LABEL: the value of the table's row LABEL.
row() { sed -nE "s/^$2 +//p" "$E2E_TMP/$1.out"; }

run lossy --peer ack --loss 20 --seed 5 --test 20 --test-length 5 --test-gap 0
run cut --peer ack --seed 9 --test 20 --test-length 5 --test-gap 0

# The cut run: SIGTERM once two messages are done.
end=$((SECONDS + 30))
until [ "$(grep -c '^message ' "$E2E_TMP/cut.err" 2>/dev/null)" -ge 2 ] || [ $SECONDS -ge $end ]; do
  sleep 0.1
done
kill -TERM "$(cat "$E2E_TMP/cut.pid")"
ends cut
expect_eq "cut exit status" "$status" 4
done_count=$(grep -c '^message ' "$E2E_TMP/cut.err" || true)
[ "$done_count" -ge 2 ] && [ "$done_count" -lt 20 ] || fail "cut: $done_count progress lines"
expect_eq "cut: the table says how far" "$(row cut Test)" "interrupted after $done_count of 20"
grep -qE '^[0-9.]+ event end' "$E2E_TMP/cut.log" || fail "cut: the log has no end"
last_tx=$(grep -E '^[0-9.]+ tx ' "$E2E_TMP/cut.log" | tail -1)
[ -n "$last_tx" ] || fail "cut: nothing sent"

ends lossy
timed_out=$(row lossy 'Timed out')
if [ "$timed_out" = 0 ]; then want=0; else want=3; fi
expect_eq "lossy exit status with $timed_out timed out" "$status" "$want"
expect_eq "lossy: messages typed" "$(row lossy 'Messages typed')" "20 (refused 0)"
expect_eq "lossy: a progress line a message" "$(grep -c '^message [0-9]* of 20: ' "$E2E_TMP/lossy.err")" 20
expect_eq "lossy: nothing else on standard error" "$(grep -vc '^message ' "$E2E_TMP/lossy.err")" 0
acked=$(row lossy Acknowledged | cut -d' ' -f1)
expect_eq "lossy: acknowledged lines" "$(grep -c 'acknowledged at attempt' "$E2E_TMP/lossy.err")" "$acked"
grep -q 'standard input' "$E2E_TMP/lossy.err" && fail "lossy wanted a terminal"
finish
