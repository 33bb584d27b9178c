#!/usr/bin/env bash
# Every key a key, read by the key decoder from what two kinds of terminal
# send (tmux-256color, vt100): Shift, Ctrl and Alt with the function keys,
# Alt+letters, Ctrl and Alt with the cursor keys do
# nothing outside Beacon mode and type nothing, yet each ends Beacon mode like
# any key; mouse reports are no keys at all. Ctrl+J is the character 10, shown
# as its glyph and sent as typed; Enter sends 13. The keypad mode is left as
# the terminal had it.
source "$(dirname "$0")/lib.sh"

terms=(tmux-256color vt100)
modified=(S-F1 C-F1 M-F1 C-S-F5 S-F12 M-a M-Z M-1 C-Up M-Left S-Down C-Home C-PageDown M-DC BTab
  M-Enter M-BSpace)
mouse_x10=(1b 5b 4d 20 21 21)
mouse_sgr=(1b 5b 3c 30 3b 31 32 3b 35 4d 1b 5b 3c 30 3b 31 32 3b 35 6d)
hex() { od -An -tx1 -v "$1" | tr -s ' \n' ' '; }

for term in "${terms[@]}"; do
  pty_pair "$E2E_TMP/$term" "$E2E_TMP/$term-far"
  cat "$E2E_TMP/$term-far" > "$E2E_TMP/$term.back" &
  start_pane "$term" "TERM=$term $BIN --device $E2E_TMP/$term --ignore-dsr /1"
done

for term in "${terms[@]}"; do
  wait_for "$term" "^ Receiving " || continue
  t send-keys -t "e2e:$term" "${modified[@]}"
  t send-keys -t "e2e:$term" -H "${mouse_x10[@]}" "${mouse_sgr[@]}"
  t send-keys -t "e2e:$term" z
  wait_row "$term" 15 "z" || continue
  expect_eq "$term: typed" "$(row_of "$term" 15 | sed 's/ *$//')" "z"

  t send-keys -t "e2e:$term" BSpace F4
  wait_for "$term" "\(No Filter\)" || continue
  t send-keys -t "e2e:$term" a C-j b Enter
  wait_row "$term" 15 "^a◙b" || true
  sleep 0.5
  expect_eq "$term: sent" "$(hex "$E2E_TMP/$term.back")" " 61 0a 62 0d "

  for key in "${modified[@]}" mouse; do
    t send-keys -t "e2e:$term" F3
    wait_row "$term" 1 "Transmit beacon on!" 3 || break
    if [ "$key" = mouse ]; then
      # A mouse report leaves Beacon mode on; the key after it ends it.
      t send-keys -t "e2e:$term" -H "${mouse_x10[@]}" "${mouse_sgr[@]}"
      sleep 0.5
      row_of "$term" 1 | grep -q "Transmit beacon on!" || fail "$term: a mouse report ended Beacon mode"
      key=q
    fi
    t send-keys -t "e2e:$term" "$key"
    wait_row "$term" 1 "^ Receiving " 3 || fail "$term: $key did not end Beacon mode"
  done
  expect_eq "$term: typed after Beacon mode" "$(row_of "$term" 15 | sed 's/ *$//')" ""
done

for term in "${terms[@]}"; do
  t send-keys -t "e2e:$term" Escape
  expect_eq "$term: exit status" "$(wait_exit "$term")" 0
done

# --- The keypad mode is the terminal's: it is left as it was found, off or on
# (as a program before may have left it), and the keys are read in either:
# the keypad's keys type what they type in numeric mode.
keypad() { t display -p -t "e2e:$1" '#{keypad_cursor_flag}#{keypad_flag}'; }
for mode in off on; do
  set_mode=$([ $mode = on ] && echo "printf '\\033[?1h\\033='; " || true)
  start_pane "keypad-$mode" "${set_mode}TERM=tmux-256color $BIN --sim --channel keypad-$mode /1; \
    echo \$? > $E2E_TMP/keypad-$mode-run.exit; exec sleep 600"
done
for mode in off on; do
  before=$([ $mode = on ] && echo 11 || echo 00)
  wait_for "keypad-$mode" "^ Receiving " || continue
  expect_eq "keypad $mode: while running" "$(keypad "keypad-$mode")" "$before"
  t send-keys -t "e2e:keypad-$mode" Up Left Home F5 z KP1 KP*
  wait_row "keypad-$mode" 15 "z1\\*" || true
  expect_eq "keypad $mode: typed" "$(row_of "keypad-$mode" 15 | sed 's/ *$//')" "z1*"
  t send-keys -t "e2e:keypad-$mode" Escape
  expect_eq "keypad $mode: exit status" "$(wait_exit "keypad-$mode-run")" 0
  expect_eq "keypad $mode: after" "$(keypad "keypad-$mode")" "$before"
done
finish
