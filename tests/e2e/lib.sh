# Helpers for end-to-end runs of the real binary in tmux. Each test gets its own
# tmux server, its own temporary directory and its own simulator channels.
set -euo pipefail

BIN=${1:?usage: $0 path/to/linkchk}
E2E_TMP=$(mktemp -d)
TMUX_SOCKET="linkchk-e2e-$$"
export LINKCHK_SIM_DIR="$E2E_TMP/sim"
# UUCP lock files go to a directory of the test's own, never the system's.
export LINKCHK_LOCK_DIR="$E2E_TMP/lock"
mkdir -p "$LINKCHK_LOCK_DIR"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
failures=0

cleanup() {
  tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null || true
  jobs -p | xargs -r kill 2>/dev/null || true
  wait 2>/dev/null || true
  # A pane's shell may still be writing its exit status as the server goes.
  rm -rf "$E2E_TMP" 2>/dev/null || { sleep 0.5; rm -rf "$E2E_TMP" || true; }
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

t() { tmux -L "$TMUX_SOCKET" "$@"; }

# start_pane NAME COMMAND...: runs COMMAND in an 80 x 25 window; its exit status
# lands in $E2E_TMP/NAME.exit.
start_pane() {
  local name=$1
  shift
  local cmd="$*; echo \$? > $E2E_TMP/$name.exit"
  if t has-session 2>/dev/null; then
    t new-window -d -n "$name" "$cmd"
  else
    # In the same command: a program that ends at once must not take the
    # server with it before its pane is kept.
    t new-session -d -s e2e -n "$name" -x 80 -y 25 "$cmd" \; set-option -g remain-on-exit on
  fi
  t resize-window -t "e2e:$name" -x 80 -y 25 2>/dev/null || true
}

screen_of() { t capture-pane -p -N -t "e2e:$1"; }
row_of() { screen_of "$1" | sed -n "${2}p"; }

# wait_for NAME PATTERN [SECONDS]: until the pane shows PATTERN (grep -E).
wait_for() {
  local name=$1 pattern=$2 limit=${3:-10}
  local end=$((SECONDS + limit))
  while [ $SECONDS -lt $end ]; do
    screen_of "$name" | grep -qE -- "$pattern" && return 0
    sleep 0.1
  done
  fail "pane $name never showed /$pattern/; it shows:"
  screen_of "$name" >&2
  return 1
}

# wait_row NAME ROW PATTERN [SECONDS]: until screen row ROW matches PATTERN.
wait_row() {
  local name=$1 row=$2 pattern=$3 limit=${4:-10}
  local end=$((SECONDS + limit))
  while [ $SECONDS -lt $end ]; do
    row_of "$name" "$row" | grep -qE -- "$pattern" && return 0
    sleep 0.1
  done
  fail "row $row of pane $name never showed /$pattern/; the pane shows:"
  screen_of "$name" >&2
  return 1
}

wait_exit() {
  local name=$1 limit=${2:-10}
  local end=$((SECONDS + limit))
  while [ $SECONDS -lt $end ]; do
    [ -s "$E2E_TMP/$name.exit" ] && { cat "$E2E_TMP/$name.exit"; return 0; }
    sleep 0.1
  done
  echo "none"
}

expect_eq() {
  local what=$1 got=$2 want=$3
  [ "$got" == "$want" ] || fail "$what: got [$got], want [$want]"
}

# pty_pair A B: a socat pty pair linked at paths A and B.
pty_pair() {
  socat pty,raw,echo=0,link="$1" pty,raw,echo=0,link="$2" 2>/dev/null &
  local end=$((SECONDS + 5))
  while [ ! -e "$1" ] || [ ! -e "$2" ]; do
    [ $SECONDS -lt $end ] || { fail "socat made no pty pair"; return 1; }
    sleep 0.05
  done
}

finish() {
  if [ "$failures" -eq 0 ]; then
    echo "ok"
    exit 0
  fi
  echo "$failures checks failed"
  exit 1
}
