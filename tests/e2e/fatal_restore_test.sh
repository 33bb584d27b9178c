#!/usr/bin/env bash
# A program that dies of a fatal signal (a crash, an abort) gives the terminal
# back all the same: its modes as before, the alternate screen left, the cursor
# shown; and it still dies of that signal.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/terminal_guard.sh"

signals=(SEGV ABRT BUS)
for s in "${signals[@]}"; do guarded_pane "$s" "$BIN --sim --channel fatal-$s /1"; done
for s in "${signals[@]}"; do wait_for "$s" "^ Receiving " || finish; done
for s in "${signals[@]}"; do kill -s "$s" "$(pid_of "$s")"; done
for s in "${signals[@]}"; do
  expect_eq "$s exit status" "$(wait_exit "$s")" $((128 + $(kill -l "$s")))
  expect_restored "$s"
  expect_eq "$s cursor shown" "$(t display -p -t "e2e:$s" '#{cursor_flag}')" 1
done
finish
