#!/usr/bin/env bash
# UUCP lock files as minicom writes and reads them, in the system's lock
# directory where minicom looks: while minicom holds a port LINKCHK refuses it,
# and while LINKCHK holds it minicom refuses it, whether the port is named by a
# symlink or by its /dev/pts name. LINKCHK given the symlink locks both names
# (minicom itself locks only the name it is given).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/terminal_guard.sh"

export LINKCHK_LOCK_DIR=/var/lock
if ! command -v minicom > /dev/null || [ ! -w "$LINKCHK_LOCK_DIR/" ]; then
  echo "skipped: needs minicom and a writable $LINKCHK_LOCK_DIR"
  exit 0
fi
export HOME=$E2E_TMP  # no minicom settings of the user's

pty_pair "$E2E_TMP/radio" "$E2E_TMP/far"
cat "$E2E_TMP/far" > /dev/null &
real=$(readlink "$E2E_TMP/radio")

for name in "$E2E_TMP/radio" "$real"; do
  tag=$(basename "$name")
  # minicom holds the port: LINKCHK refuses it, naming minicom's process.
  guarded_pane "mc-$tag" "minicom -D $name"
  wait_for "mc-$tag" "Welcome to minicom" 5 || continue
  start_pane "lc-$tag" "$BIN --device $name --ignore-dsr /1 2> $E2E_TMP/lc-$tag.err"
  expect_eq "LINKCHK beside minicom on $name: exit" "$(wait_exit "lc-$tag")" 1
  grep -q "^linkchk: $name is in use by process $(pid_of "mc-$tag") (lock file " \
    "$E2E_TMP/lc-$tag.err" || fail "LINKCHK beside minicom on $name: $(cat "$E2E_TMP/lc-$tag.err")"
  kill -s TERM "$(pid_of "mc-$tag")"
  wait_exit "mc-$tag" > /dev/null

  # LINKCHK holds the port: minicom refuses it.
  start_pane "hold-$tag" "$BIN --device $name --ignore-dsr /1"
  wait_for "hold-$tag" "^ Receiving " 5 || continue
  others=("$real")
  [ "$name" = "$real" ] || others+=("$name")
  for other in "${others[@]}"; do
    set +e
    out=$(timeout 10 minicom -D "$other" < /dev/null 2>&1)
    status=$?
    set -e
    [ $status -ne 0 ] && grep -q "is locked" <<< "$out" ||
      fail "minicom on $other beside LINKCHK on $name: status $status, [$out]"
  done
  t send-keys -t "e2e:hold-$tag" Escape
  expect_eq "LINKCHK on $name: exit" "$(wait_exit "hold-$tag")" 0
done
for lock in LCK..radio "LCK..$(sed 's|^/dev/||; s|/|_|g' <<< "$real")"; do
  [ -e "$LINKCHK_LOCK_DIR/$lock" ] && fail "$lock was left behind"
done
finish
