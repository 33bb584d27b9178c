#!/usr/bin/env bash
# The real binary on a pty pair: the main screen cell for cell, the help page,
# a key bringing the screen back, Escape ending with status 0.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/terminal_guard.sh"

pty_pair "$E2E_TMP/line" "$E2E_TMP/far"
start_pane main "$BIN --device $E2E_TMP/line --ignore-dsr /1"
wait_for main "Receiving" || finish

blank=$(printf '%80s' '')
expect_eq "row 1" "$(row_of main 1)" " Receiving $(printf '%57s' '')   (Filter) "
for r in 2 13 15 24; do expect_eq "row $r" "$(row_of main $r)" "$blank"; done
expect_eq "row 14" "$(row_of main 14)" " Receive ▲$(printf '%58s' '') Transmit ▼ "
row25=$(row_of main 25)
expect_eq "row 25 legend" "${row25:0:52}" " F1 - HELP   F2 - CLR   F3 - BEACON   F4 - MODE     "
expect_eq "row 25 length" "${#row25}" 80
expect_eq "cursor" "$(t display -p -t e2e:main '#{cursor_x},#{cursor_y}')" "0,14"

# Colours: grey bars, a blue receive window, a black transmit window.
colours=$(t capture-pane -p -e -t e2e:main)
echo "$colours" | sed -n 2p | grep -qE $'\e\\[(44|48;5;4)m|;44m' || fail "receive window is not blue"
echo "$colours" | sed -n 1p | grep -qE $'\e\\[(30;47|7)m|30;47m|47m' || fail "status line is not black on grey"

# Text typed before F1 must survive the help page.
t send-keys -t e2e:main "hello"
wait_for main "^hello"
t send-keys -t e2e:main F1
wait_for main "FUNCTION KEYS"
expect_eq "help row 2" "$(row_of main 2)" "$(printf '%-80s' '                              - FUNCTION KEYS -')"
expect_eq "help row 24" "$(row_of main 24)" "$(printf '%-80s' '                                                            Press any key ...')"
t send-keys -t e2e:main F4  # leaves the help page and does nothing else
wait_for main "Receiving"
expect_eq "mode unchanged" "$(row_of main 1 | cut -c69-79)" "   (Filter)"
expect_eq "typed text back" "$(row_of main 15 | cut -c1-5)" "hello"
expect_eq "divider back" "$(row_of main 14)" " Receive ▲$(printf '%58s' '') Transmit ▼ "

t send-keys -t e2e:main Escape
expect_eq "exit status" "$(wait_exit main)" 0
expect_eq "alternate screen left" "$(alternate_on main 0)" 0
finish
