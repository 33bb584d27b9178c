#!/usr/bin/env bash
# Hostile bytes from the far end: terminal control sequences (clear the screen,
# set the title, enter and leave the alternate screen, the bell, the two
# queries a terminal answers on its input) and every byte from 0x80 to 0xFF,
# once as Unfiltered text and once as the text of a good data frame. They are shown as glyphs and
# act on nothing: the title, the screen mode, the layout and the cursor stay as
# they were, no answer is typed, and nothing goes back on the line but the one
# acknowledgement of the frame.
source "$(dirname "$0")/lib.sh"

hostile=$'\e[2J\e]0;pwned\a\e[?1049h\e[?1049l\a\e[c\e[6n'
high=$(for b in $(seq 128 255); do printf "\\\\x%02x" "$b"; done)
printf '%s' "$hostile" > "$E2E_TMP/text"
printf "$high" >> "$E2E_TMP/text"
# The same as the screen must show it, code page 437 glyphs, over rows 2 to 4.
shown="←[2J←]0;pwned•←[?1049h←[?1049l•←[c←[6n"
shown+="ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
shown+="└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■"

# The data frame for the text: sync, sequence, check bytes (the sum of the
# text's bytes modulo 512, split so that neither is above 255), length, text, CR.
length=$(stat -c %s "$E2E_TMP/text")
hex() { od -An -tx1 -v "$1" | tr -s ' \n' ' '; }
sum=$(od -An -tu1 -v "$E2E_TMP/text" |
  awk '{ for (i = 1; i <= NF; i++) s += $i } END { print s % 512 }')
if [ "$sum" -gt 255 ]; then check1=$((sum - 255)) check2=255; else check1=0 check2=$sum; fi
{
  printf '\xaa\x55\x31'
  printf "\\x$(printf %02x "$check1")\\x$(printf %02x "$check2")\\x$(printf %02x "$length")"
  cat "$E2E_TMP/text"
  printf '\r'
} > "$E2E_TMP/frame"

# run_case NAME FILE: a station on a fresh pty pair, in NAME's mode, gets FILE
# from the far end; what the far end reads back lands in NAME.back, the title
# and the screen from before in NAME.title and NAME.screen.
run_case() {
  local name=$1 file=$2
  pty_pair "$E2E_TMP/$name" "$E2E_TMP/$name-far"
  cat "$E2E_TMP/$name-far" > "$E2E_TMP/$name.back" &
  start_pane "$name" "$BIN --device $E2E_TMP/$name --ignore-dsr /1"
  wait_for "$name" "^ Receiving " || return 0
  if [ "$name" = raw ]; then
    t send-keys -t "e2e:$name" F4
    wait_for "$name" "\(No Filter\)"
  fi
  t display -p -t "e2e:$name" '#{pane_title}' > "$E2E_TMP/$name.title"
  screen_of "$name" > "$E2E_TMP/$name.screen"
  cat "$file" > "$E2E_TMP/$name-far"
}

expect_harmless() {
  local name=$1
  local end=$((SECONDS + 5))
  until row_of "$name" 4 | grep -q "■" || [ $SECONDS -ge $end ]; do sleep 0.1; done
  local rows
  rows="$(row_of "$name" 2)$(row_of "$name" 3)$(row_of "$name" 4)"
  rows=${rows%"${rows##*[! ]}"}   # without the trailing blanks
  rows=${rows%$'\u00a0'}          # nor the glyph of 0xFF, a no-break space
  expect_eq "$name glyphs" "$rows" "$shown"
  expect_eq "$name title" "$(t display -p -t "e2e:$name" '#{pane_title}')" \
    "$(cat "$E2E_TMP/$name.title")"
  expect_eq "$name alternate screen" "$(t display -p -t "e2e:$name" '#{alternate_on}')" 1
  expect_eq "$name cursor" "$(t display -p -t "e2e:$name" '#{cursor_x},#{cursor_y}')" "0,14"
  # Everything but the receive window as it was: status, divider, an empty
  # transmit window (no answer to a query was typed), the key legend.
  expect_eq "$name rest of the screen" "$(screen_of "$name" | sed '2,13d')" \
    "$(sed '2,13d' "$E2E_TMP/$name.screen")"
}

run_case raw "$E2E_TMP/text"
run_case framed "$E2E_TMP/frame"
expect_harmless raw
expect_harmless framed
sleep 2
expect_eq "sent back in Unfiltered mode" "$(hex "$E2E_TMP/raw.back")" ""
expect_eq "sent back in Filtered mode" "$(hex "$E2E_TMP/framed.back")" \
  " aa 55 30 31 30 31 30 31 41 43 4b 0d "

for p in raw framed; do t send-keys -t "e2e:$p" Escape; done
for p in raw framed; do expect_eq "$p exit" "$(wait_exit "$p")" 0; done
finish
