#!/usr/bin/env bash
# linkchk.exe under wine, in tmux: the main screen and the help page, a message
# sent on a COM port that wine maps to a pty and received by the Linux build on
# the other end and written to the traffic log, the simulator's echo peer, the
# port list, a port without modem lines refused, Escape ending with status 0, a
# test run from a script without a console.
#   windows_test.sh path/to/linkchk.exe path/to/linux/linkchk WINEPREFIX
# Everything runs inside the serial-port guard: no on-board port is reachable.
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../../scripts" && pwd)
if [ -z "${LINKCHK_IN_GUARD:-}" ]; then
  LINKCHK_IN_GUARD=1 exec "$scripts/wine-guard" bash "$0" "$@"
fi
source "$here/../lib.sh"
LINUX_BIN=${2:?the Linux linkchk}
PREFIX=${3:?the wine prefix}
WINE="$scripts/wine-run $PREFIX"

# The guard holds: every serial device of this machine is /dev/null here.
for d in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
  [ -e "$d" ] || continue
  [ "$(stat -L -c %t:%T "$d")" = "1:3" ] || { fail "$d is reachable under wine"; finish; }
done

# The prefix exists, with COM1 to COM4 mapped to PREFIX/ports/com1..4.
$WINE cmd /c exit 0 >/dev/null
rm -f "$PREFIX/ports/com1"
pty_pair "$PREFIX/ports/com1" "$E2E_TMP/far" || finish

# --- The port list names the mapped ports and opens none.
ports=$($WINE "$BIN" --list-ports | tr -d '\r')
echo "$ports" | grep -q '^COM1 ' || fail "--list-ports does not show COM1: [$ports]"

# --- A pty has no modem lines: refused unless --ignore-dsr says so.
status=0
refusal=$($WINE "$BIN" /1 2>&1) || status=$?
expect_eq "no modem lines: exit status" "$status" 1
echo "$refusal" | grep -q "COM1 has no modem-control lines.*--ignore-dsr" ||
  fail "no modem lines: [$refusal]"

# --- The main screen and the help page, cell for cell as on Linux.
start_pane win "$WINE $BIN --ignore-dsr --log $E2E_TMP/field.log /1"
wait_for win "Receiving" 20 || finish
blank=$(printf '%80s' '')
expect_eq "row 1" "$(row_of win 1)" " Receiving $(printf '%57s' '')   (Filter) "
expect_eq "row 2" "$(row_of win 2)" "$blank"
expect_eq "row 14" "$(row_of win 14)" " Receive ▲$(printf '%58s' '') Transmit ▼ "
row25=$(row_of win 25)
expect_eq "row 25 legend" "${row25:0:52}" " F1 - HELP   F2 - CLR   F3 - BEACON   F4 - MODE     "
expect_eq "row 25 length" "${#row25}" 80
colours=$(t capture-pane -p -e -t e2e:win)
echo "$colours" | sed -n 2p | grep -qE $'\e\\[(44|48;5;4)m|;44m' || fail "receive window is not blue"

t send-keys -t e2e:win F1
wait_for win "FUNCTION KEYS" 5
expect_eq "help row 2" "$(row_of win 2)" "$(printf '%-80s' '                              - FUNCTION KEYS -')"
expect_eq "help row 22" "$(row_of win 22)" \
  "$(printf '%-80s' '         Each COM port stands for a serial device (COM1 is \\.\COM1')"
expect_eq "help row 24" "$(row_of win 24)" \
  "$(printf '%-80s' '                                                            Press any key ...')"
t send-keys -t e2e:win F4  # leaves the help page and does nothing else
wait_row win 14 "Receive ▲" 5
expect_eq "mode unchanged" "$(row_of win 1 | cut -c69-79)" "   (Filter)"

# --- A message from COM1 under wine to the Linux build, acknowledged.
start_pane lin "$LINUX_BIN --device $E2E_TMP/far --ignore-dsr /2"
wait_for lin "Receiving" || finish
t send-keys -t e2e:win "from windows" Enter
wait_for win "Transmitting Message  1 " 5
wait_for lin "^from windows" 10
wait_row win 1 "^ Receiving " 10
expect_eq "shown once on Linux" "$(screen_of lin | grep -c '^from windows')" 1

t send-keys -t e2e:win Escape
t send-keys -t e2e:lin Escape
expect_eq "linkchk.exe exit" "$(wait_exit win 10)" 0
expect_eq "linkchk exit" "$(wait_exit lin)" 0
# The log: the keyed send with its timing and bytes, the acknowledgement, the end.
log=$(tr -d '\r' < "$E2E_TMP/field.log")
echo "$log" | grep -qE '^[0-9]+\.[0-9]{3} event start log=[0-9]+ date=[0-9-]+T[0-9:]+[+-][0-9:]+ version=[0-9.]+ port=COM1 mode=filtered device=COM1$' || fail "log start: [$log]"
tx=' tx lead=49[0-9] data=[0-9]+ tail=2[0-9]{2} bytes=19: AA 55 .* 66 72 6F 6D 20 77 69 6E 64 6F 77 73 0D$'
echo "$log" | grep -qE "$tx" || fail "log tx: [$log]"
echo "$log" | grep -qE ' rx bytes=12: AA 55 .* 41 43 4B 0D$' || fail "log rx: [$log]"
echo "$log" | tail -1 | grep -qE '^[0-9]+\.[0-9]{3} event end date=[0-9-]+T[0-9:]+[+-][0-9:]+$' ||
  fail "log end: [$(echo "$log" | tail -1)]"
# The report of that log, made by linkchk.exe.
$WINE "$BIN" report "$E2E_TMP/field.log" -o - | grep -q '<html' || fail "linkchk.exe report gave no page"
expect_eq "log lines end in CR LF" "$(grep -c $'\r$' "$E2E_TMP/field.log")" "$(wc -l < "$E2E_TMP/field.log")"

# --- The simulator: the echo peer's answer in the receive window, the monitor
# showing both sends; Ctrl+C (a console control event here) ends the monitor.
start_pane mon "$WINE $BIN --monitor"
wait_for mon "^0\.000 monitor channel=default date=" 20 || finish
start_pane sim "$WINE $BIN --sim --peer echo /1"
wait_for sim "Receiving" 20 || finish
t send-keys -t e2e:sim "echo me" Enter
wait_row sim 2 "^echo me" 10
wait_for mon " COM1@[0-9]+ lead=49[0-9] data=[0-9]+ tail=2[0-9]{2} bytes=[0-9]+: AA 55 " 5
wait_for mon " PEER@[0-9]+ lead=" 5
t send-keys -t e2e:sim Escape
expect_eq "simulator exit" "$(wait_exit sim 10)" 0
t send-keys -t e2e:mon C-c
expect_eq "monitor exit" "$(wait_exit mon 10)" 0

# --- A test from a script: no console to draw on, standard input at its end, a
# line a message on standard error (wine-run puts it with standard output), the
# table and the JSON document.
status=0
(cd "$E2E_TMP" && $WINE "$BIN" --sim --channel win-script --peer ack --test 2 --test-gap 0 \
  --json script.json /1 < /dev/null > script.out) || status=$?
expect_eq "test without a console: exit status" "$status" 0
expect_eq "test without a console: progress" "$(tr -d '\r' < "$E2E_TMP/script.out" |
  grep -c '^message [12] of 2: acknowledged')" 2
tr -d '\r' < "$E2E_TMP/script.out" | grep -qxF \
  "Verdict                   $(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["verdict"]["text"])' \
  "$E2E_TMP/script.json")" || fail "the table's verdict is not the JSON's: $(cat "$E2E_TMP/script.out")"
finish
