#!/usr/bin/env bash
# Real modem lines (no --ignore-dsr) when something else happens: a stop signal
# in each phase of a send drops the radio within 20 ms; a stop request during a
# send waits for RTS off; the wait for DSR, on TIOCMIWAIT and where the driver
# has none; DSR that never comes on; a transmitter that never says it is empty;
# the device lost during the DSR wait, the write and the tail; the lines after a
# crash; the simulator's modem cut short.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/terminal_guard.sh"
source "$(dirname "$0")/modem_lines.sh"

long=$(printf 'x%.0s' $(seq 100))
guarded_lined_pane() {
  guarded_pane "$1" "$(on_lines "$1") --device $E2E_TMP/$1.dev /1 2> $E2E_TMP/$1.err"
}
ms_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b - a) / 1e6 }'; }

# --- SIGTERM in each phase of a send.
phases="lead write drain tail"
for phase in $phases; do
  virtual_station "$phase" cut || finish
  control "$phase" "signal $phase 15"
  guarded_lined_pane "$phase"
done
for phase in $phases; do wait_for "$phase" "^ Receiving " || { cat "$E2E_TMP/$phase.err"; finish; }; done
for phase in $phases; do t send-keys -t "e2e:$phase" "$long" Enter; done
for phase in $phases; do
  expect_eq "exit after SIGTERM in the $phase" "$(wait_exit "$phase" 5)" 0
  expect_restored "$phase"
  expect_eq "lines after SIGTERM in the $phase" "$(last_lines "$phase")" "dtr=0 rts=0"
  sent=$(grep -oP '^signal t=\K[0-9]+' "$E2E_TMP/$phase.log")
  off=$(awk -v s="$sent" '/^edge / { split($2, t, "="); if (t[2] > s && $4 == "rts=0") { print t[2]; exit } }' "$E2E_TMP/$phase.log")
  if [ -z "$sent" ] || [ -z "$off" ]; then
    fail "$phase: no signal or no RTS off in the log"
    continue
  fi
  took=$(ms_between "$sent" "$off")
  echo "SIGTERM in the $phase: RTS off after $took ms"
  awk -v t="$took" 'BEGIN { exit !(t < 20) }' || fail "$phase: RTS off $took ms after SIGTERM"
done
bytes() { grep -oP '^send .* bytes=\K[0-9]+' "$E2E_TMP/$1.log" | sort -n | tail -1; }
expect_eq "bytes written before SIGTERM in the lead" "$(bytes lead)" 0
[ "$(bytes write)" -lt 107 ] || fail "the write went on after SIGTERM: $(bytes write) bytes"

# --- SIGTSTP during the lead: the program stops once the send is over.
virtual_station stopped held || finish
control stopped "signal lead 20"
lined_pane stopped /1
wait_for stopped "^ Receiving " || finish
t send-keys -t e2e:stopped "halt" Enter
wait_log stopped "^signal " 3
wait_log stopped "^send .*opened=0" 3
sleep 0.3
pid=$(grep -oP '^holder pid=\K[0-9]+' "$E2E_TMP/stopped.log" | tail -1)
expect_eq "stopped after the send" "$(ps -o stat= -p "$pid" | cut -c1)" T
expect_keying stopped 1
kill -CONT "$pid"
wait_for stopped "Waiting for ack|Attempt" 3
t send-keys -t e2e:stopped Escape
expect_eq "exit after the stop" "$(wait_exit stopped)" 0

# --- The wait for DSR: a carrier holds the send; keys typed meanwhile are kept for after it.
for way in wakes polls; do
  virtual_station "$way" "busy-$way" || finish
  lined_pane "$way" /1
done
control polls "wait refused"
for way in wakes polls; do wait_for "$way" "^ Receiving " || finish; done
for way in wakes polls; do
  "$VKM" --channel "busy-$way" --station "JAM-$way" --jam 2500 &
done
sleep 0.5
for way in wakes polls; do
  control "$way" stats
  t send-keys -t "e2e:$way" "xyz" Enter
done
sleep 0.3
for way in wakes polls; do t send-keys -t "e2e:$way" "kept"; done
sleep 1
for way in wakes polls; do
  control "$way" stats
  grep -q '^send .*opened=0' "$E2E_TMP/$way.log" && fail "$way: sent while the carrier was on"
done
for way in wakes polls; do wait_log "$way" "^send .*bytes=10 opened=0$" 5; done
for way in wakes polls; do
  wait_for "$way" "^kept" 3 || fail "$way: keys typed during the DSR wait were lost"
  expect_keying "$way" 1
done
# TIOCMIWAIT calls entered by the second "stats" of NAME, DSR reads between the two.
stats_delta() {
  awk '/^stats/ { split($2, w, "="); split($3, r, "="); W[++n] = w[2]; R[n] = r[2] }
    END { print W[2], R[2] - R[1] }' "$E2E_TMP/$1.log"
}
read -r waits reads < <(stats_delta wakes)
echo "TIOCMIWAIT: $waits waits entered, $reads reads of DSR in 1.3 s"
[ "$reads" -lt 20 ] || fail "DSR read $reads times while waiting on TIOCMIWAIT"
[ "$waits" -ge 1 ] || fail "no TIOCMIWAIT during the DSR wait"
read -r waits reads < <(stats_delta polls)
echo "polling: $reads reads of DSR in 1.3 s"
[ "$reads" -gt 100 ] || fail "DSR read only $reads times where it must be polled"

# --- DSR that never comes on: the send waits until Escape.
virtual_station never never || finish
control never "dsr off"
guarded_lined_pane never
wait_for never "^ Receiving " || finish
t send-keys -t e2e:never "q" Enter
sleep 1.5
grep -q '^send .*opened=0' "$E2E_TMP/never.log" && fail "sent without DSR"
t send-keys -t e2e:never Escape
expect_eq "exit from the DSR wait" "$(wait_exit never)" 0
expect_restored never
expect_eq "lines after Escape in the DSR wait" "$(last_lines never)" "dtr=0 rts=0"

# --- A transmitter that never says it is empty (an adapter's emulation): the
# send goes out whole, RTS held for the bytes' line time, and the run goes on.
virtual_station silent silent || finish
control silent "transmitter silent"
guarded_lined_pane silent
wait_for silent "^ Receiving " || finish
t send-keys -t e2e:silent "$long" Enter
wait_log silent "^send .*bytes=107 opened=0$" 5
wait_for silent "Waiting for ack" 3
t send-keys -t e2e:silent Escape
expect_eq "exit with a silent transmitter" "$(wait_exit silent)" 0
expect_restored silent
expect_eq "standard error with a silent transmitter" "$(cat "$E2E_TMP/silent.err")" ""
expect_keying silent 1

# --- The device lost during the DSR wait, the write and the tail.
for when in dsrwait write tail; do
  virtual_station "lost-$when" "lost-$when" || finish
  guarded_lined_pane "lost-$when"
done
control lost-dsrwait "dsr off"
control lost-write "lose write"
control lost-tail "lose tail"
for when in dsrwait write tail; do wait_for "lost-$when" "^ Receiving " || finish; done
for when in dsrwait write tail; do t send-keys -t "e2e:lost-$when" "$long" Enter; done
sleep 0.5
control lost-dsrwait "lose now"
for when in dsrwait write tail; do
  expect_eq "exit after the loss in the $when" "$(wait_exit "lost-$when" 5)" 1
  expect_restored "lost-$when"
  message=$(cat "$E2E_TMP/lost-$when.err")
  [[ "$message" == "linkchk: "*"$E2E_TMP/lost-$when.dev"*"(device unplugged?)"* ]] ||
    fail "lost in the $when: message [$message]"
done

# --- A crash: HUPCL drops the lines.
virtual_station crash crash || finish
guarded_lined_pane crash
wait_for crash "^ Receiving " || finish
expect_eq "lines while running" "$(last_lines crash)" "dtr=1 rts=0"
kill -9 "$(pid_of crash)"
sleep 0.5
expect_eq "lines after kill -9" "$(last_lines crash)" "dtr=0 rts=0"

# --- The simulator's modem: SIGTERM during the write cuts the frame short.
"$BIN" --monitor --channel simcut > "$E2E_TMP/monitor" &
sleep 0.3
guarded_pane sim "$BIN --sim --channel simcut --log $E2E_TMP/simcut.log /1"
wait_for sim "^ Receiving " || finish
t send-keys -t e2e:sim "$long" Enter
sleep 0.9
kill -TERM "$(pid_of sim)"
expect_eq "exit of the simulated station" "$(wait_exit sim 3)" 0
expect_restored sim
sleep 0.3
carried=$(grep -oP 'bytes=\K[0-9]+' "$E2E_TMP/monitor" | tail -1)
[ -n "$carried" ] && [ "$carried" -lt 107 ] || fail "the monitor shows $carried bytes after SIGTERM"
# The log tells what went on the air, not what the station meant to send.
logged=$(grep -oP ' tx .*bytes=\K[0-9]+' "$E2E_TMP/simcut.log" | tail -1)
expect_eq "bytes in the log's line of the send cut short" "$logged" "$carried"
finish
