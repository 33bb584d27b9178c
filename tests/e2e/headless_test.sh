#!/usr/bin/env bash
# --test without a terminal, as a script or a CI job runs it: standard input
# from /dev/null, standard output to a file. A test over a lossy channel ends
# with 0 or 3 as its table says; one that a SIGTERM ends in the middle ends with
# 4 and says how far it got, in the table, the JSON and the log's last line;
# plain progress lines on standard error, one a message; the JSON document,
# read by a JSON parser, says what the table says, and the report of the log
# gives it again; a --json that cannot be written ends the run before it starts.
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

run lossy --peer ack --loss 20 --seed 5 --test 20 --test-length 5 --test-gap 0 --pass 90 \
  --json lossy.json --site "Hill top"
run cut --peer ack --seed 9 --test 20 --test-length 5 --test-gap 0 --json cut.json

# json NAME EXPRESSION: EXPRESSION of NAME's document (d), printed by python.
json() {
  python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' \
    "$E2E_TMP/$1.json" "$2"
}

mkdir "$E2E_TMP/read-only"
chmod 555 "$E2E_TMP/read-only"
status=0
"$BIN" --sim --channel hl-none --test 1 --json "$E2E_TMP/read-only/r.json" /1 < /dev/null \
  > "$E2E_TMP/none.out" 2> "$E2E_TMP/none.err" || status=$?
if [ "$(id -u)" -ne 0 ]; then  # root writes anywhere
  expect_eq "unwritable --json: exit status" "$status" 1
  grep -q "cannot write the results to $E2E_TMP/read-only/r.json" "$E2E_TMP/none.err" ||
    fail "unwritable --json: $(cat "$E2E_TMP/none.err")"
fi
"$BIN" --sim --channel hl-none --test 1 --json "$E2E_TMP/no-such/r.json" /1 < /dev/null \
  > "$E2E_TMP/none.out" 2> "$E2E_TMP/none.err" || status=$?
expect_eq "--json in a missing directory: exit status" "$status" 1
grep -q "cannot write the results to $E2E_TMP/no-such/r.json" "$E2E_TMP/none.err" ||
  fail "--json in a missing directory: $(cat "$E2E_TMP/none.err")"
expect_eq "--json in a missing directory: no run" "$(cat "$E2E_TMP/none.out")" ""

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
grep -qE "^[0-9.]+ event end date=[0-9T:+-]+ interrupted=$done_count/20$" "$E2E_TMP/cut.log" ||
  fail "cut: the log's last line: $(tail -1 "$E2E_TMP/cut.log")"
expect_eq "cut: JSON interrupted" "$(json cut 'd["verdict"]["interrupted_text"]')" \
  "interrupted after $done_count of 20"
expect_eq "cut: JSON end" "$(json cut 'd["end"]["interrupted"]')" "$done_count/20"
expect_eq "cut: JSON exit status" "$(json cut 'd["verdict"]["exit_status"]')" 4

ends lossy
timed_out=$(row lossy 'Timed out')
# With --pass the pass rate decides, time-outs and all.
verdict=$(row lossy 'Pass at 90 %')
if [ "$verdict" = PASS ]; then want=0; else want=3; fi
expect_eq "lossy exit status with $timed_out timed out, $verdict" "$status" "$want"
expect_eq "lossy: messages typed" "$(row lossy 'Messages typed')" "20 (refused 0)"
expect_eq "lossy: a progress line a message" "$(grep -c '^message [0-9]* of 20: ' "$E2E_TMP/lossy.err")" 20
expect_eq "lossy: nothing else on standard error" "$(grep -vc '^message ' "$E2E_TMP/lossy.err")" 0
acked=$(row lossy Acknowledged | cut -d' ' -f1)
expect_eq "lossy: acknowledged lines" "$(grep -c 'acknowledged at attempt' "$E2E_TMP/lossy.err")" "$acked"
grep -q 'standard input' "$E2E_TMP/lossy.err" && fail "lossy wanted a terminal"

# The document against the table.
expect_eq "JSON: exit status" "$(json lossy 'd["verdict"]["exit_status"]')" "$status"
expect_eq "JSON: verdict" "$(json lossy 'd["verdict"]["text"]')" "$(row lossy Verdict)"
expect_eq "JSON: PASS or FAIL" "$(json lossy 'd["verdict"]["result"]')" "$(row lossy 'Pass at 90 %')"
expect_eq "JSON: typed" "$(json lossy 'd["figures"]["typed"]')" 20
expect_eq "JSON: acknowledged" "$(json lossy 'd["figures"]["acknowledged"]')" "$acked"
expect_eq "JSON: timed out" "$(json lossy 'd["figures"]["timed_out"]')" "$timed_out"
expect_eq "JSON: sent" "$(json lossy '"%d first sends, %d attempts 2-5, %d uncounted resends" % (
  d["figures"]["first_sends"], d["figures"]["retries"], d["figures"]["resends"])')" "$(row lossy Sent)"
expect_eq "JSON: round trip" "$(json lossy '"min %.3f  median %.3f  90%% %.3f  max %.3f" % tuple(
  d["figures"]["round_trip_s"][k] for k in ("min", "median", "p90", "max"))')" "$(row lossy 'Round trip \(s\)')"
expect_eq "JSON: keyed" "$(json lossy '"%.3f s, %.1f %% of the run" % (d["figures"]["keyed_s"],
  d["figures"]["duty_percent"])')" "$(row lossy Keyed)"
expect_eq "JSON: a record a message" "$(json lossy '(sorted(m["number"] for m in d["messages"])
  == list(range(1, 21)))')" True
expect_eq "JSON: acknowledged records" "$(json lossy 'sum(m["outcome"] == "acknowledged"
  for m in d["messages"])')" "$acked"
expect_eq "JSON: conditions" "$(json lossy '[d["conditions"][k] for k in ("loss", "seed", "test",
  "test_length", "gap", "pass", "site", "peer")]')" "[20, 5, 20, 5, 0, 90, 'Hill top', 'ack']"

# The same document from the log: on real time too, every figure and every
# message's times come back to the millisecond.
"$BIN" report "$E2E_TMP/lossy.log" --json -o "$E2E_TMP/lossy-log.json" ||
  fail "report --json of the lossy log failed"
expect_eq "JSON from the log: what differs from the run's" "$(python3 -c '
import json, sys
run, log = (json.load(open(p)) for p in sys.argv[1:])
log = log[0] if isinstance(log, list) else log
print([k if not isinstance(run[k], dict) else (k, [f for f in run[k] if run[k][f] != log[k].get(f)])
       for k in ("conditions", "end", "figures", "messages", "verdict") if run[k] != log[k]])
' "$E2E_TMP/lossy.json" "$E2E_TMP/lossy-log.json")" "[]"
finish
