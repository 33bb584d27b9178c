#!/usr/bin/env bash
# The report of a 100-message test run (bench/make_log.py writes it as a
# station would): its CR LF twin gives the same page, JSON and CSV; an edited
# figure is named with how far it is off; a device or an endless pipe is
# refused or cut; in headless Chromium the page shows the conditions, the
# verdict and the message table with no console message, and printed to PDF
# its text holds every message number.
source "$(dirname "$0")/../support/checks.sh"
BIN=$(realpath "${1:?usage: $0 path/to/linkchk}")
make_log=$(dirname "$0")/../../bench/make_log.py
export LANG=C.UTF-8 LC_ALL=C.UTF-8

python3 "$make_log" "$tmp/lf.log" --messages 100
python3 "$make_log" "$tmp/crlf.log" --messages 100 --crlf
cmp -s <(tr -d '\r' < "$tmp/crlf.log") "$tmp/lf.log" || fail "the twins differ beyond their line ends"
for f in lf crlf; do
  (cd "$tmp" && "$BIN" report $f.log > $f.out) || fail "report $f.log exit status $?"
  "$BIN" report "$tmp/$f.log" --json > "$tmp/$f.json" || fail "report $f.log --json exit status $?"
  "$BIN" report "$tmp/$f.log" --csv -o "$tmp/$f.csv" || fail "report $f.log --csv exit status $?"
done
expect_eq "report names its page" "$(cat "$tmp/lf.out")" "lf.html"
cmp -s <(sed 's/crlf\.log/lf.log/g' "$tmp/crlf.html") "$tmp/lf.html" || fail "CR LF and LF pages differ"
cmp -s "$tmp/crlf.json" "$tmp/lf.json" || fail "CR LF and LF JSON differ"
cmp -s "$tmp/crlf.csv" "$tmp/lf.csv" || fail "CR LF and LF CSV differ"
expect_eq "CSV rows" "$(wc -l < "$tmp/lf.csv")" 101
python3 - "$tmp/lf.json" <<'PY' || fail "the JSON is not what the log holds"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["conditions"]["site"] == "Hill top", doc["conditions"]
assert len(doc["messages"]) == 100
v = doc["verdict"]
assert v["expected"] == 100 and v["acknowledged"] + v["timed_out"] == 100, v
assert v["result"] == "PASS" if v["acknowledged"] >= 90 else "FAIL", v
PY
grep -q 'class="agree"' "$tmp/lf.html" || fail "the run's own figures do not agree with its events"

# Two runs: a JSON array of two documents, a CSV whose rows say their run.
cat "$tmp/lf.log" "$tmp/crlf.log" > "$tmp/two.log"
"$BIN" report "$tmp/two.log" --json | python3 -c '
import json, sys
runs = json.load(sys.stdin)
assert [len(r["messages"]) for r in runs] == [100, 100], runs' || fail "two runs are not an array of two documents"
"$BIN" report "$tmp/two.log" --csv > "$tmp/two.csv"
expect_eq "rows of two runs" "$(cut -d, -f1 "$tmp/two.csv" | sort | uniq -c | tr -s ' \n' ' ')" " 100 1 100 2 1 run "

# A stats line edited: every figure that is off is named, with how far.
sed -E 's/ keyed=([0-9]+)\.([0-9]+) / keyed=999.\2 /; s/ stray=0 / stray=5 /' "$tmp/lf.log" > "$tmp/edited.log"
"$BIN" report "$tmp/edited.log" -o "$tmp/edited.html" > /dev/null
grep -q 'differ from its events in 2 of 27 figures' "$tmp/edited.html" || fail "the edited figures are not both named"
grep -qE 'radio keyed \(keyed\): the run said 999\.[0-9]{3}, its events give [0-9.]+, by \+[0-9.]+ s' "$tmp/edited.html" ||
  fail "the keyed time's difference is not named: $(grep -o 'radio keyed (keyed)[^<]*' "$tmp/edited.html")"

# What is not a log is refused; a pipe that does not end is cut at the limit.
out=$("$BIN" report /dev/zero 2>&1) && fail "report /dev/zero succeeded"
grep -q "is a character device" <<< "$out" || fail "report /dev/zero: $out"
yes "junk" | timeout 20 "$BIN" report /dev/stdin --max-size 1 -o "$tmp/cut.html" > /dev/null 2> "$tmp/cut.err" ||
  fail "an endless pipe was not cut (status $?)"
grep -q "longer than 1 MiB" "$tmp/cut.err" || fail "no word of the cut: $(cat "$tmp/cut.err")"
grep -qE 'and [0-9]{3} [0-9]{3} more' "$tmp/cut.html" || fail "the skipped lines are not counted: $(grep -o 'and [0-9]* more' "$tmp/cut.html")"

browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { fail "chromium is not installed (scripts/setup installs it)"; finish_checks; }
command -v pdftotext > /dev/null || { fail "pdftotext is not installed (scripts/setup: poppler-utils)"; finish_checks; }
chrome() {
  local sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  timeout 60 "$browser" --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$(mktemp -d "$tmp/chromium.XXXX")" \
    "${sandbox[@]}" --enable-logging=stderr --v=0 "$@"
}
chrome --dump-dom "file://$tmp/lf.html" > "$tmp/dom" 2> "$tmp/console" || fail "chromium could not load the page"
grep -q CONSOLE "$tmp/console" && fail "console messages: $(grep CONSOLE "$tmp/console")"
for part in '<th>Site</th><td>Hill top</td>' 'class="verdict pass"><p><span class="result">PASS</span>' \
  'class="messages"' 'class="rtt-plot"' 'id="timeline-1"' '<td>LINKCHK 0.1.0</td>'; do
  grep -qF "$part" "$tmp/dom" || fail "the loaded page has no $part"
done
expect_eq "message rows" "$(grep -o '<tr><td class="n">[0-9]*</td>' "$tmp/dom" | wc -l)" 100
for paper in A4 Letter; do
  sed "s/@page{size:auto;/@page{size:$paper;/" "$tmp/lf.html" > "$tmp/$paper.html"
  chrome --no-pdf-header-footer --print-to-pdf="$tmp/$paper.pdf" "file://$tmp/$paper.html" 2> /dev/null ||
    fail "chromium could not print the page on $paper"
  pdftotext -layout "$tmp/$paper.pdf" "$tmp/$paper.txt" || fail "no text in the $paper PDF"
  missing=""
  for n in $(seq 1 100); do
    grep -qE "^ *$n +[0-9]+\.[0-9]{3} s +[1-5]" "$tmp/$paper.txt" || missing+=" $n"
  done
  [ -z "$missing" ] || fail "on $paper the PDF lacks the rows of messages$missing"
  grep -q "acknowledged (" "$tmp/$paper.txt" || fail "on $paper the PDF has no verdict"
done
finish_checks
