#!/usr/bin/env bash
# A station left at the far site: --answer echo on one pty with modem lines, a
# test of ten messages without a terminal on another, over one simulated
# channel. All ten acknowledged and echoed; the answering station ends at
# SIGTERM with 0 and its radio unkeyed; the logs of both ends agree with their
# reports.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/modem_lines.sh"

virtual_station far survey && virtual_station near survey || finish
# Not in tmux: standard output is a file, no terminal, as under systemd.
$(on_lines far) --device "$E2E_TMP/far.dev" --answer echo --log "$E2E_TMP/far-run.log" \
  --site "far end" /1 < /dev/null > "$E2E_TMP/far.out" 2> "$E2E_TMP/far.err" &
far=$!
$(on_lines near) --device "$E2E_TMP/near.dev" --test 10 --test-length 10 --test-gap 2 \
  --log "$E2E_TMP/near-run.log" /1 < /dev/null > "$E2E_TMP/near.out" 2> "$E2E_TMP/near.err" &
near=$!
status=0
wait $near || status=$?
expect_eq "test exit status" "$status" 0
grep -qE '^Acknowledged +10 ' "$E2E_TMP/near.out" || fail "not 10 acknowledged: $(cat "$E2E_TMP/near.out")"

# Every test message shown at the far end and sent back, once.
stat() { grep -E '^[0-9.]+ stats ' "$E2E_TMP/$1-run.log" | sed -E "s/.* $2=([^ ]+).*/\1/"; }
end=$((SECONDS + 20))
until [ "$(grep -cE ' event sent seq=[0-9]+ attempt=1 first$' "$E2E_TMP/far-run.log")" -ge 10 ] ||
  [ $SECONDS -ge $end ]; do sleep 0.1; done
sleep 2  # the last echo's acknowledgement
kill -TERM $far
status=0
wait $far || status=$?
expect_eq "answering station's exit status" "$status" 0
expect_eq "far: texts shown" "$(stat far shown)" 10
expect_eq "far: echoes queued" "$(stat far typed)" 10
expect_eq "far: echoes sent" "$(stat far first)" 10
# The gap after each echo keeps the next message off it; the test ends with its
# tenth acknowledgement, before the tenth echo comes.
[ "$(stat near shown)" -ge 9 ] || fail "near shows $(stat near shown) echoes"
expect_eq "far: a progress line a frame" "$(grep -c '^received a message of 25 characters: shown$' \
  "$E2E_TMP/far.err")" 10
head -n 1 "$E2E_TMP/far-run.log" | grep -qE ' event start log=3 .* mode=filtered answer=echo site=far%20end device=' ||
  fail "far: the log's first line: $(head -n 1 "$E2E_TMP/far-run.log")"
expect_eq "far: lines after SIGTERM" "$(last_lines far)" "dtr=0 rts=0"
expect_eq "near: lines at the end" "$(last_lines near)" "dtr=0 rts=0"
expect_keying far 10

for end in far near; do
  "$BIN" report "$E2E_TMP/$end-run.log" -o "$E2E_TMP/$end.html" > /dev/null || fail "$end: report failed"
  grep -q 'class="agree"' "$E2E_TMP/$end.html" || fail "$end: the report does not agree with the run"
done
finish
