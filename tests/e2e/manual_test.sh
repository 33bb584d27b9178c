#!/usr/bin/env bash
# The manual page: man finds nothing to warn about (in a UTF-8 and in an ASCII
# locale), and every option of linkchk --help has its entry under OPTIONS. The
# manual and the README say the same on what users trip over: F3 clears both
# windows, keys typed during a send are kept for after it, the message number is a place in the queue, and DTR in one
# sentence.
source "$(dirname "$0")/lib.sh"

page="$(cd "$(dirname "$0")/../.." && pwd)/docs/linkchk.1"
[ -f "$page" ] || { fail "no manual page at $page"; finish; }

for locale in C.UTF-8 C; do
  warnings=$(LANG=$locale LC_ALL=$locale man --warnings -l "$page" 2>&1 >/dev/null)
  expect_eq "man warnings in $locale" "$warnings" ""
done

# The manual as text, and the tags of its OPTIONS section ("--device PATH").
manual=$(LC_ALL=C MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)
tags=$(echo "$manual" | sed -n '/^OPTIONS/,/^[A-Z]/p' | sed -n 's/^       \(-[^ ]\+\( [^ ]\+\)*\)\(  .*\)\?$/\1/p')
# The option column of --help: two blanks, the option, then two blanks or more.
options=$("$BIN" --help | sed -n 's/^  \(-[^ ]\+\( [^ -][^ ]*\)\?\(, -[^ ]\+\)\?\)  .*/\1/p')
[ -n "$options" ] || fail "found no options in linkchk --help"
while IFS= read -r option; do
  grep -qxF -- "$option" <<<"$tags" || fail "\"$option\" of linkchk --help has no entry in the manual"
done <<<"$options"
expect_eq "options in --help and the manual" "$(wc -l <<<"$options")" "$(wc -l <<<"$tags")"

grep -qF 'linkchk --sim --peer echo /1' <<<"$manual" || fail "the manual lacks the simulator example"

readme=$(tr -s ' \n|' ' ' < "$(dirname "$page")/../README.md")
flat=$(tr -s ' \n\t' ' ' <<<"$manual")
for fact in "clears both windows" "Keys are never lost to a send" "in the order typed" \
  "counts the message's place in the queue, not the messages sent so far" \
  "off for a moment in each close and open of a send"; do
  grep -qF -- "$fact" <<<"$flat" || fail "the manual does not say \"$fact\""
  grep -qF -- "$fact" <<<"$readme" || fail "the README does not say \"$fact\""
done
grep -qF "Beacon mode and clears both windows" <<<"$flat" || fail "the manual's F3 clears nothing"
grep -qF "means \`build/linkchk\`" <<<"$readme" || fail "the README does not say linkchk is build/linkchk"
finish
