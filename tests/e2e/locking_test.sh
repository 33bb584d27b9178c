#!/usr/bin/env bash
# A port in use: a second LINKCHK on the same device (by its UUCP lock file),
# and another program that holds the device's flock lock, are each refused with
# a clear message and status 1, and the station that has the port goes on
# working. The lock files are in the test's own lock directory; files others
# can place there under a lock name (a FIFO, a symlink to another terminal)
# neither hang the start nor get read, and every end removes the lock file.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/terminal_guard.sh"

# refused NAME DEVICE PATTERN: a station on DEVICE must end at once with status 1
# and an "in use" message naming the device, the terminal as it was.
refused() {
  local name=$1 device=$2 pattern=$3
  guarded_pane "$name" "$BIN --device $device --ignore-dsr /2 2> $E2E_TMP/$name.err"
  expect_eq "$name exit status" "$(wait_exit "$name")" 1
  expect_restored "$name"
  local message
  message=$(cat "$E2E_TMP/$name.err")
  [[ "$message" == "linkchk: $device is in use by "$pattern ]] || fail "$name: message [$message]"
}

# --- A second LINKCHK on the port of a running one.
pty_pair "$E2E_TMP/line" "$E2E_TMP/far"
cat "$E2E_TMP/far" > "$E2E_TMP/air" &
guarded_pane first "$BIN --device $E2E_TMP/line --ignore-dsr /1"
wait_for first "^ Receiving " || finish
lock_text=$(printf '%10d\n' "$(pid_of first)")
lock_name=$(cd "$LINKCHK_LOCK_DIR" && ls LCK..pts_*)
expect_eq "lock file of the first" "$(cat "$LINKCHK_LOCK_DIR/$lock_name")" "$lock_text"
expect_eq "lock file of the link's name" "$(cat "$LINKCHK_LOCK_DIR/LCK..line")" "$lock_text"
refused second "$E2E_TMP/line" "process ${lock_text// /} (lock file $LINKCHK_LOCK_DIR/LCK..line)*"

# The first still types, sends and shows what the far end sends.
t send-keys -t e2e:first "still here" Enter
wait_for first "Waiting for ack" 3
end=$((SECONDS + 3))
until grep -q "still here" "$E2E_TMP/air" || [ $SECONDS -ge $end ]; do sleep 0.05; done
grep -q "still here" "$E2E_TMP/air" || fail "the first station's frame never reached the far end"
t send-keys -t e2e:first F4
wait_for first "\(No Filter\)"
printf 'answer' > "$E2E_TMP/far"
wait_for first "^answer" 3

# --- Another program holds the lock (flock(1) on a descriptor of this shell, so
# that closing it frees the port again).
pty_pair "$E2E_TMP/held" "$E2E_TMP/held-far"
exec {held_fd}<"$E2E_TMP/held"
flock -x -n "$held_fd" || fail "flock could not take the lock"
refused held "$E2E_TMP/held" "another program (it holds the port's lock); end that program first"
exec {held_fd}<&-
# With the lock gone the port is free.
start_pane freed "$BIN --device $E2E_TMP/held --ignore-dsr /2"
wait_for freed "^ Receiving " 5

for p in first freed; do t send-keys -t "e2e:$p" Escape; done
for p in first freed; do expect_eq "$p exit" "$(wait_exit "$p")" 0; done

# --- Files others placed under the lock names: a FIFO, and a symlink to another
# terminal with a line waiting on it. The station starts, and the line is
# still there for whoever reads that terminal.
placed=()
for kind in fifo symlink; do
  pty_pair "$E2E_TMP/$kind" "$E2E_TMP/$kind-far"
  name=LCK..$(readlink "$E2E_TMP/$kind" | sed 's|^/dev/||; s|/|_|g')
  placed+=("$name")
  if [ $kind = fifo ]; then
    mkfifo "$LINKCHK_LOCK_DIR/$name"
  else
    pty_pair "$E2E_TMP/other" "$E2E_TMP/other-far"
    exec {other_fd}<>"$E2E_TMP/other"
    stty -F "$E2E_TMP/other" icanon
    printf 'secret\n' > "$E2E_TMP/other-far"
    ln -s "$(readlink "$E2E_TMP/other")" "$LINKCHK_LOCK_DIR/$name"
  fi
  start_pane $kind "$BIN --device $E2E_TMP/$kind --ignore-dsr /1"
  wait_for $kind "^ Receiving " 5
  t send-keys -t "e2e:$kind" Escape
  expect_eq "$kind exit" "$(wait_exit $kind)" 0
  [ $kind = fifo ] && { [ -p "$LINKCHK_LOCK_DIR/$name" ] || fail "the FIFO was taken away"; }
done
read -r -t 2 line <&"$other_fd" || true
expect_eq "the other terminal's line" "$line" "secret"

# --- Every end removes the lock files: Escape (above), a signal, an error.
pty_pair "$E2E_TMP/ends" "$E2E_TMP/ends-far"
guarded_pane signal "$BIN --device $E2E_TMP/ends --ignore-dsr /1"
wait_for signal "^ Receiving " 5
[ -n "$(ls "$LINKCHK_LOCK_DIR" | grep -F LCK..ends)" ] || fail "no lock file while running"
kill -s TERM "$(pid_of signal)"
expect_eq "signal exit" "$(wait_exit signal)" 0
start_pane error "$BIN --device $E2E_TMP/ends /1"  # a pty has no modem lines
expect_eq "error exit" "$(wait_exit error)" 1
expect_eq "lock files left" "$(ls "$LINKCHK_LOCK_DIR")" "$(printf '%s\n' "${placed[@]}" | sort)"
finish
