#!/usr/bin/env bash
# A terminal made smaller than 80 x 25 under a running station shows a notice
# and the station goes on (it receives and takes keys meanwhile); made large
# enough again, the whole screen is back with everything in both windows.
source "$(dirname "$0")/lib.sh"

pty_pair "$E2E_TMP/line" "$E2E_TMP/far"
start_pane main "$BIN --device $E2E_TMP/line --ignore-dsr /1"
wait_for main "^ Receiving " || finish
t send-keys -t e2e:main F4
wait_for main "\(No Filter\)"
printf 'before ' > "$E2E_TMP/far"
t send-keys -t e2e:main "typed"
wait_for main "^before" && wait_for main "^typed" || finish
full=$(screen_of main)

t resize-window -t e2e:main -x 60 -y 20
wait_for main "LINKCHK needs a terminal of at least 80 x 24" 5
wait_for main "\(now 60 x 20\)"
screen_of main | grep -q "Receiving" && fail "the main screen is still drawn at 60 x 20"
printf 'during' > "$E2E_TMP/far"
t send-keys -t e2e:main " more"
sleep 0.5
[ -e "$E2E_TMP/main.exit" ] && fail "the program ended at 60 x 20"

t resize-window -t e2e:main -x 80 -y 25
wait_for main "^ Receiving " 5
after=$(screen_of main)
expect_eq "receive window" "$(row_of main 2 | sed 's/ *$//')" "before during"
expect_eq "transmit window" "$(row_of main 15 | sed 's/ *$//')" "typed more"
# Everything else as it was before the resize.
expect_eq "rest of the screen" "$(echo "$after" | sed '2d;15d')" "$(echo "$full" | sed '2d;15d')"
expect_eq "cursor" "$(t display -p -t e2e:main '#{cursor_x},#{cursor_y}')" "10,14"

t send-keys -t e2e:main Escape
expect_eq "exit status" "$(wait_exit main)" 0
finish
