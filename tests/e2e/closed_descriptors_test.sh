#!/usr/bin/env bash
# Started with a standard descriptor closed (2>&-, >&-, <&-), the program holds
# /dev/null there: neither the log, the port nor the simulator's socket takes its
# place, so no message meant for standard error goes into the log or on the air.
source "$(dirname "$0")/lib.sh"

# The descriptor N of the program a pane runs, read from /proc.
pane_program() { pgrep -P "$(t display -p -t "e2e:$1" '#{pane_pid}')" | head -n 1; }
fd_of() { readlink "/proc/$1/fd/$2" || echo closed; }

# A station with a log and standard error, or standard input, closed.
for closed in 2 0; do
  name=station$closed
  log="$E2E_TMP/$name.log"
  # Standard input closed: the terminal comes through the pane's tty on 1 and 2.
  redirect="2>&-"
  [ "$closed" = 0 ] && redirect="<&- 2>$E2E_TMP/$name.err"
  start_pane "$name" "$BIN --sim --channel cd-$name --log $log /1 $redirect"
  if [ "$closed" = 0 ]; then
    # Without a terminal on standard input the program says so and ends; the
    # log it opened first was not on descriptor 0.
    expect_eq "$name exit status" "$(wait_exit "$name")" 1
    grep -q "needs a terminal" "$E2E_TMP/$name.err" || fail "$name: $(cat "$E2E_TMP/$name.err")"
    continue
  fi
  wait_for "$name" "Receiving" || finish
  pid=$(pane_program "$name")
  expect_eq "$name descriptor $closed" "$(fd_of "$pid" "$closed")" /dev/null
  ls -l "/proc/$pid/fd" | grep -q -- "-> $log\$" || fail "$name: the log is not open"
  t send-keys -t "e2e:$name" Escape
  expect_eq "$name exit status" "$(wait_exit "$name")" 0
  expect_eq "$name log's last line" "$(tail -n 1 "$log" | cut -d' ' -f2-3)" "event end"
done

# The monitor with standard output or input closed: it listens, and ends on SIGTERM.
for closed in 1 0; do
  redirect=">&-"
  [ "$closed" = 0 ] && redirect="<&- >\"\$E2E_TMP/monitor0.out\""
  eval "\"\$BIN\" --monitor --channel cd-monitor$closed $redirect 2>\"\$E2E_TMP/monitor$closed.err\" &"
  pid=$!
  end=$((SECONDS + 5))
  until [ -e "$LINKCHK_SIM_DIR/cd-monitor$closed" ] || [ $SECONDS -ge $end ]; do sleep 0.05; done
  kill -0 "$pid" 2>/dev/null || fail "monitor with $closed closed ended: $(cat "$E2E_TMP/monitor$closed.err")"
  expect_eq "monitor descriptor $closed" "$(fd_of "$pid" "$closed")" /dev/null
  kill -TERM "$pid" 2>/dev/null || true
  status=0
  wait "$pid" || status=$?
  expect_eq "monitor with $closed closed, exit status" "$status" 0
done

finish
