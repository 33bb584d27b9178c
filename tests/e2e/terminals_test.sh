#!/usr/bin/env bash
# One run on the simulator for each common terminal type: F1 opens the help
# page and a key closes it without being typed, keys the terminal type does not
# describe type nothing, F4 switches the mode, the bars are coloured (reverse
# video without colours), and a locale without UTF-8 gets ASCII stand-ins.
source "$(dirname "$0")/lib.sh"

terms=(tmux-256color screen xterm-256color linux vt100)
blank=$(printf '%58s' '')

for term in "${terms[@]}"; do
  start_pane "$term" "TERM=$term $BIN --sim --channel term-$term /1"
done
start_pane ascii "TERM=vt100 LANG=C LC_ALL=C $BIN --sim --channel term-ascii /1"

for name in "${terms[@]}" ascii; do
  wait_for "$name" "Receiving" || continue
  t send-keys -t "e2e:$name" F1
  wait_for "$name" "FUNCTION KEYS" || continue
  t send-keys -t "e2e:$name" q
  wait_for "$name" "Receiving" || continue
  # Keys that do nothing on the PC must not type the tail of their sequences.
  t send-keys -t "e2e:$name" F5 F12 Home End PageUp Up z
  wait_for "$name" "^z" || true
  expect_eq "$name: typed" "$(row_of "$name" 15 | sed 's/ *$//')" "z"
  t send-keys -t "e2e:$name" F4
  wait_for "$name" "\(No Filter\)" || true

  row1=$(t capture-pane -p -e -t "e2e:$name" | sed -n 1p)
  case $name in
    vt100 | ascii) pattern=$'\e\\[([0-9;]*;)?7m' what="reverse video" ;;
    *) pattern=$'\e\\[(30;47|30m\e\\[47)m' what="black on grey" ;;
  esac
  grep -qE "$pattern" <<<"$row1" || fail "$name: status line is not $what: $(cat -v <<<"$row1")"
done

expect_eq "divider, UTF-8" "$(row_of vt100 14)" " Receive ▲$blank Transmit ▼ "
expect_eq "divider, ASCII" "$(row_of ascii 14)" " Receive ^$blank Transmit v "

for name in "${terms[@]}" ascii; do
  t send-keys -t "e2e:$name" Escape
  expect_eq "$name: exit status" "$(wait_exit "$name")" 0
done
finish
