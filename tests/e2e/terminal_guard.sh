# Helpers for end-to-end runs that check the user's terminal is given back as it
# was. Source after lib.sh.

# guarded_pane NAME COMMAND: COMMAND (run with exec, so its pid lands in
# NAME.pid) in a pane whose shell records `stty -a` before and after it, writes
# its exit status to NAME.exit, prints a line of its own and stays (a pane that
# has ended shows only tmux's notice, so its screen could not be looked at).
guarded_pane() {
  local name=$1
  shift
  start_pane "$name" "stty -a > $E2E_TMP/$name.before; " \
    "sh -c 'echo \$\$ > $E2E_TMP/$name.pid; exec $*'; rc=\$?; " \
    "stty -a > $E2E_TMP/$name.after; echo \$rc > $E2E_TMP/$name.exit; " \
    "echo '[run over]'; exec sleep 600"
}

pid_of() { cat "$E2E_TMP/$1.pid"; }

# alternate_on NAME WANT: '#{alternate_on}' of the pane, waiting up to 3 s for
# WANT (tmux takes in the program's output in its own time).
alternate_on() {
  local name=$1 want=$2 got end=$((SECONDS + 3))
  while got=$(t display -p -t "e2e:$name" '#{alternate_on}') && [ "$got" != "$want" ] &&
    [ $SECONDS -lt $end ]; do
    sleep 0.05
  done
  echo "$got"
}

# expect_restored NAME: after the run (wait_exit first), the main screen is
# back and the terminal's modes are those from before.
expect_restored() {
  local name=$1
  # The shell's line comes after everything the program wrote: once tmux shows
  # it, it has taken in the program's last output too (rmcup, say).
  wait_for "$name" '^\[run over\] *$' 5
  expect_eq "$name alternate screen" "$(t display -p -t "e2e:$name" '#{alternate_on}')" 0
  if ! diff "$E2E_TMP/$name.before" "$E2E_TMP/$name.after" >&2; then
    fail "$name: stty -a changed"
  fi
}
