#!/usr/bin/env bash
# A paste into the transmit window, as an operator makes one: twenty lines at
# once to the echo peer. Every line reaches the peer whole and comes back whole,
# each once, in order: no key is lost to a send that starts or waits meanwhile.
source "$(dirname "$0")/lib.sh"

"$BIN" --monitor --channel paste > "$E2E_TMP/monitor" &
sleep 0.3
start_pane echo "$BIN --sim --channel paste --station A --peer echo /1"
wait_for echo "Receiving" || finish

: > "$E2E_TMP/lines"
for i in $(seq 1 20); do
  printf 'pasted line %02d %s\r' "$i" "$(printf '%*s' $((i * 3)) '' | tr ' ' "${i: -1}")" \
    >> "$E2E_TMP/lines"
done
t load-buffer "$E2E_TMP/lines"
t paste-buffer -t e2e:echo

# The texts of the data frames each station put on the air, in order.
texts_of() {
  local station=$1
  awk -v who="$station" 'BEGIN { for (i = 32; i < 127; i++) chr[sprintf("%02X", i)] = sprintf("%c", i) }
    $2 ~ "^" who {
      sub(/^.*bytes=[0-9]+: /, "")
      n = split($0, b, " ")
      if (b[1] != "AA" || b[2] != "55" || $0 == "AA 55 30 31 30 31 30 31 41 43 4B 0D") next
      s = ""
      for (i = 7; i < n; i++) s = s chr[b[i]]
      print s
    }' "$E2E_TMP/monitor"
}
tr '\r' '\n' < "$E2E_TMP/lines" > "$E2E_TMP/want"
end=$((SECONDS + 150))
while [ $SECONDS -lt $end ] && [ "$(texts_of PEER | sort -u | wc -l)" -lt 20 ]; do sleep 1; done
sleep 3
texts_of A | awk '!seen[$0]++' > "$E2E_TMP/from_a"
texts_of PEER | awk '!seen[$0]++' > "$E2E_TMP/from_peer"
whole() { grep -cxFf "$E2E_TMP/want" "$1" || true; }
diff "$E2E_TMP/want" "$E2E_TMP/from_a" > /dev/null ||
  fail "$(whole "$E2E_TMP/from_a") of 20 lines reached the air whole, in order: $(diff "$E2E_TMP/want" "$E2E_TMP/from_a" | head -5)"
diff "$E2E_TMP/want" "$E2E_TMP/from_peer" > /dev/null ||
  fail "$(whole "$E2E_TMP/from_peer") of 20 lines came back whole, in order: $(diff "$E2E_TMP/want" "$E2E_TMP/from_peer" | head -5)"
expect_eq "time-outs on the screen" "$(screen_of echo | grep -c 'Time out' || true)" 0
t send-keys -t e2e:echo Escape
expect_eq "exit" "$(wait_exit echo)" 0
finish
