#!/usr/bin/env bash
# --test on two simulated stations: twenty messages over a lossy channel all
# acknowledged (exit 0), a message nobody acknowledges (exit 3); the table on
# standard output; the log's figures against the air monitor; the report of the
# log in headless Chromium, and a hostile log's report inert.
source "$(dirname "$0")/lib.sh"

"$BIN" --monitor --channel tr-ok > "$E2E_TMP/air" &
sleep 0.3
start_pane ok "$BIN --sim --channel tr-ok --peer ack --loss 20 --seed 11 --test 20 --test-gap 0 --log $E2E_TMP/ok.log /1"
start_pane lost "$BIN --sim --channel tr-lost --peer ack --loss 100 --seed 3 --test 1 --test-gap 0 /1"
expect_eq "lost exit status" "$(wait_exit lost 60)" 3
screen_of lost | grep -qE '^Timed out +1$' || fail "no time-out in the table: $(screen_of lost)"
expect_eq "ok exit status" "$(wait_exit ok 200)" 0
screen_of ok | grep -qE '^Acknowledged +20 ' || fail "not all acknowledged: $(screen_of ok)"
screen_of ok | grep -qE '^Timed out +0$' || fail "a time-out in the table: $(screen_of ok)"

# What the log says went out, against what the monitor heard on the air.
stats=$(grep -E '^[0-9]+\.[0-9]{3} stats ' "$E2E_TMP/ok.log")
figure() { sed -E "s/.* $1=([^ ]+).*/\1/" <<< "$stats"; }
frames_on_air=$(grep -E ' COM1@[0-9]+ .* bytes=[0-9]+: AA 55 ' "$E2E_TMP/air" | grep -vc ' 41 43 4B 0D$' || true)
acks_on_air=$(grep -cE ' PEER@[0-9]+ .* 41 43 4B 0D$' "$E2E_TMP/air" || true)
expect_eq "frames sent" "$(( $(figure first) + $(figure retries) + $(figure resends) ))" "$frames_on_air"
expect_eq "messages typed" "$(figure typed)" 20
expect_eq "acknowledgements on the air, one a frame" "$acks_on_air" "$frames_on_air"
expect_eq "acknowledged" "$(figure acked)" 20
head -n 1 "$E2E_TMP/air" | grep -qE '^0\.000 monitor channel=tr-ok date=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[+-][0-9]{2}:[0-9]{2}$' ||
  fail "monitor's first line: $(head -n 1 "$E2E_TMP/air")"

# The report, and a browser that loads it.
( cd "$E2E_TMP" && "$BIN" report ok.log > report.out ) || fail "report exit status $?"
expect_eq "report names its file" "$(cat "$E2E_TMP/report.out")" "ok.html"
grep -q 'class="agree"' "$E2E_TMP/ok.html" || fail "the report's figures do not agree with the run's"

cat > "$E2E_TMP/hostile.log" <<'LOG'
0.000 event start log=2 date=<script>console.error("pwned-1")</script> port=COM1 device=<img src=x onerror=console.error("pwned-2")>
1.000 tx lead=494 data=83 tail=275 bytes=10: AA 55 01 27 FF 03 3C 62 3E 0D
1.852 event sent seq=1 attempt=1 first
2.000 event error </title></svg><script>console.error("pwned-3")</script>
3.000 tx lead=494 data=8
LOG
printf '4.000 event <iframe src="http://127.0.0.1:9/">' >> "$E2E_TMP/hostile.log"
"$BIN" report "$E2E_TMP/hostile.log" -o "$E2E_TMP/hostile.html" > /dev/null || fail "hostile report failed"

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  fail "chromium is not installed (scripts/setup installs it)"
  finish
fi
load() {
  local page=$1 profile
  profile=$(mktemp -d "$E2E_TMP/chromium.XXXX")
  local sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  timeout 60 "$browser" --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" "${sandbox[@]}" \
    --enable-logging=stderr --v=0 --dump-dom "file://$page" > "$page.dom" 2> "$page.log"
}
load "$E2E_TMP/ok.html" || fail "chromium could not load the report"
grep -q 'CONSOLE' "$E2E_TMP/ok.html.log" && fail "console messages: $(grep CONSOLE "$E2E_TMP/ok.html.log")"
for part in 'id="timeline-1"' 'class="histogram attempts"' 'class="histogram rtt"' 'class="first"' 'class="ack"'; do
  grep -q "$part" "$E2E_TMP/ok.html.dom" || fail "the loaded page has no $part"
done
load "$E2E_TMP/hostile.html" || fail "chromium could not load the hostile report"
grep -q 'pwned' "$E2E_TMP/hostile.html.log" && fail "the hostile log ran: $(grep pwned "$E2E_TMP/hostile.html.log")"
grep -qiE '<(script|img|iframe)' "$E2E_TMP/hostile.html.dom" && fail "the hostile log made elements"
grep -q 'line 5: tx line cut short' "$E2E_TMP/hostile.html.dom" || fail "the cut tx line is not named"
grep -q 'line 6: cut off: no line end' "$E2E_TMP/hostile.html.dom" || fail "the cut last line is not named"
finish
