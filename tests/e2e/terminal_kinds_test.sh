#!/usr/bin/env bash
# The terminals people start in: 80 x 24 shows rows 1-24 (main screen and help
# page, the key legend left off) where 80 x 25 shows all 25; a terminal that
# cannot move its cursor (TERM=dumb) is refused before anything is drawn, with
# a message naming TERM; NO_COLOR set and not empty draws without colours; a
# terminal whose clear is a form feed (sun) is drawn from its first row.
source "$(dirname "$0")/lib.sh"

legend=" F1 - HELP   F2 - CLR   F3 - BEACON   F4 - MODE     KM-450 link test   ESC-quit "

start_pane tall "$BIN --sim --channel kinds-tall /1"
start_pane short "$BIN --sim --channel kinds-short /1"
start_pane sun "TERM=sun $BIN --sim --channel kinds-sun /1"
t resize-window -t e2e:short -x 80 -y 24
for name in tall short sun; do wait_for "$name" "^ Receiving " || finish; done
for name in tall short sun; do t send-keys -t "e2e:$name" "hello"; done
for name in tall short sun; do wait_for "$name" "^hello" || finish; done
# (Its last cell would scroll the screen, so it stays unwritten: rows 1-24.)
expect_eq "TERM=sun: screen" "$(screen_of sun | sed '25d')" "$(screen_of tall | sed '25d')"

expect_eq "80 x 25: legend on row 25" "$(row_of tall 25)" "$legend"
expect_eq "80 x 24: rows" "$(screen_of short | wc -l)" 24
expect_eq "80 x 24: rows 1-24 as at 80 x 25" "$(screen_of short)" "$(screen_of tall | sed '25d')"
screen_of short | grep -q "needs a terminal" && fail "80 x 24 shows the notice"
expect_eq "80 x 24: cursor" "$(t display -p -t e2e:short '#{cursor_x},#{cursor_y}')" \
  "$(t display -p -t e2e:tall '#{cursor_x},#{cursor_y}')"

t send-keys -t e2e:tall F1
t send-keys -t e2e:short F1
wait_for tall "FUNCTION KEYS" && wait_for short "FUNCTION KEYS" || finish
expect_eq "80 x 24: help page" "$(screen_of short)" "$(screen_of tall | sed '25d')"
t send-keys -t e2e:tall q
t send-keys -t e2e:short q
wait_for short "^ Receiving " || finish

# One row fewer still gets the notice.
t resize-window -t e2e:short -x 80 -y 23
wait_for short "LINKCHK needs a terminal of at least 80 x 24 \(now 80 x 23\)" 5
t resize-window -t e2e:short -x 80 -y 24
wait_for short "^ Receiving " 5
expect_eq "80 x 24 again" "$(screen_of short)" "$(screen_of tall | sed '25d')"

# TERM=dumb: refused, nothing drawn over what the shell showed.
# (The pane stays alive a while: a dead pane's screen is not the shell's.)
start_pane dumb "echo shell-was-here; TERM=dumb $BIN --sim --channel kinds-dumb /1 \
  2>$E2E_TMP/dumb.err; echo \$? > $E2E_TMP/dumb-run.exit; sleep 3"
expect_eq "TERM=dumb: exit status" "$(wait_exit dumb-run)" 1
grep -q 'TERM="dumb"' "$E2E_TMP/dumb.err" || fail "TERM=dumb: message: $(cat "$E2E_TMP/dumb.err")"
grep -q 'TERM=xterm-256color' "$E2E_TMP/dumb.err" || fail "TERM=dumb: no advice in the message"
expect_eq "TERM=dumb: screen" "$(screen_of dumb | sed '/^$/d')" "shell-was-here"
expect_eq "TERM=dumb: alternate screen" "$(t display -p -t e2e:dumb '#{alternate_on}')" 0

# NO_COLOR: the bars in reverse video, no colour at all; an empty NO_COLOR is not set.
start_pane plain "NO_COLOR=1 $BIN --sim --channel kinds-plain /1"
start_pane empty "NO_COLOR= $BIN --sim --channel kinds-empty /1"
for name in plain empty; do wait_for "$name" "^ Receiving " || finish; done
plain=$(t capture-pane -p -e -t e2e:plain)
grep -qE $'\e\\[([0-9;]*;)?7m' <<<"$(sed -n 1p <<<"$plain")" ||
  fail "NO_COLOR: status line not in reverse video: $(sed -n 1p <<<"$plain" | cat -v)"
grep -qE $'\e\\[([0-9;]*;)?(3|4|9|10)[0-7]m' <<<"$plain" &&
  fail "NO_COLOR: colours drawn: $(grep -E $'\e\\[([0-9;]*;)?(3|4)[0-7]m' <<<"$plain" | head -1 | cat -v)"
grep -qE $'\e\\[(30;47|30m\e\\[47)m' <<<"$(t capture-pane -p -e -t e2e:empty | sed -n 1p)" ||
  fail "NO_COLOR empty: status line not black on grey"

for name in tall short sun plain empty; do
  t send-keys -t "e2e:$name" Escape
  expect_eq "$name: exit status" "$(wait_exit "$name")" 0
done
finish
