#!/usr/bin/env bash
# Signals from outside: SIGTERM, SIGHUP, SIGINT and SIGQUIT end the program like
# Escape (status 0, the terminal's modes and main screen back), also in the
# middle of a keyed send, which is cut short; SIGWINCH and SIGTSTP / SIGCONT
# leave a working screen.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/terminal_guard.sh"

# The run ended with status 0 and left the terminal as it found it.
expect_clean_end() {
  expect_eq "$1 exit status" "$(wait_exit "$1")" 0
  expect_restored "$1"
}

# F1 still opens the help page, a key brings the main screen back, Escape ends.
expect_working_screen() {
  local name=$1
  t send-keys -t "e2e:$name" F1
  wait_for "$name" "FUNCTION KEYS" 5
  t send-keys -t "e2e:$name" x
  wait_for "$name" "^ Receiving " 5
  t send-keys -t "e2e:$name" Escape
  expect_clean_end "$name"
}

# --- The four stop signals, each in its own pane, all at once.
stops=(TERM HUP INT QUIT)
for s in "${stops[@]}"; do guarded_pane "$s" "$BIN --sim --channel sig-$s /1"; done
for s in "${stops[@]}"; do wait_for "$s" "^ Receiving " || finish; done
for s in "${stops[@]}"; do kill -s "$s" "$(pid_of "$s")"; done
for s in "${stops[@]}"; do expect_clean_end "$s"; done

# --- SIGTERM during the lead of a keyed send: the radio is keyed down at once.
"$BIN" --monitor --channel sig-send > "$E2E_TMP/air" &
end=$((SECONDS + 5))
until [ -n "$(ls "$LINKCHK_SIM_DIR/sig-send" 2>/dev/null)" ] || [ $SECONDS -ge $end ]; do
  sleep 0.05
done
guarded_pane send "$BIN --sim --channel sig-send --station SENDER /1"
wait_for send "^ Receiving " || finish
t send-keys -t e2e:send "abc" Enter
sleep 0.2
kill -s TERM "$(pid_of send)"
expect_clean_end send
end=$((SECONDS + 5))
until grep -q " SENDER " "$E2E_TMP/air" || [ $SECONDS -ge $end ]; do sleep 0.05; done
line=$(grep " SENDER " "$E2E_TMP/air" || true)
# No data, and keyed down as it was cut: a tail of a millisecond or so is the
# monitor's rounding and a busy machine's.
[[ "$line" =~ lead=([0-9]+)\ data=0\ tail=[0-9]\ bytes=0:$ ]] || fail "send not cut short: [$line]"
[ "${BASH_REMATCH[1]:-999}" -lt 450 ] || fail "keyed for ${BASH_REMATCH[1]:-?} ms after SIGTERM"
expect_eq "transmissions on the air" "$(grep -vc "^0\.000 monitor " "$E2E_TMP/air")" 1

# --- SIGWINCH: a real resize and back, and one sent by hand.
guarded_pane winch "$BIN --sim --channel sig-winch /1"
wait_for winch "^ Receiving " || finish
t send-keys -t e2e:winch "typed"
wait_for winch "^typed"
before=$(screen_of winch)
t resize-window -t e2e:winch -x 100 -y 30
sleep 0.3
t resize-window -t e2e:winch -x 80 -y 25
kill -s WINCH "$(pid_of winch)"
end=$((SECONDS + 5))
until [ "$(screen_of winch)" == "$before" ] || [ $SECONDS -ge $end ]; do sleep 0.1; done
expect_eq "screen after the resizes" "$(screen_of winch)" "$before"
expect_working_screen winch

# --- SIGTSTP gives the terminal back while stopped; SIGCONT draws the screen again.
guarded_pane tstp "$BIN --sim --channel sig-tstp /1"
wait_for tstp "^ Receiving " || finish
t send-keys -t e2e:tstp "typed"
wait_for tstp "^typed"
kill -s TSTP "$(pid_of tstp)"
end=$((SECONDS + 5))
until [ "$(awk '{print $3}' "/proc/$(pid_of tstp)/stat")" = T ] || [ $SECONDS -ge $end ]; do
  sleep 0.05
done
expect_eq "stopped" "$(awk '{print $3}' "/proc/$(pid_of tstp)/stat")" T
expect_eq "alternate screen while stopped" "$(alternate_on tstp 0)" 0
kill -s CONT "$(pid_of tstp)"
wait_for tstp "^ Receiving " 5
wait_for tstp "^typed" 5
expect_eq "alternate screen again" "$(alternate_on tstp 1)" 1
expect_working_screen tstp
finish
