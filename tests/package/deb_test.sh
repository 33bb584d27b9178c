#!/usr/bin/env bash
# The Debian package: built with cpack in a copy of the build's configuration,
# unpacked into a scratch root with dpkg -x; the binary there runs (--version)
# and is stripped, its manual page renders with man -l, the README and the
# copyright are in usr/share/doc/linkchk, the dependencies came from
# dpkg-shlibdeps, and the bash completion completes options, port switches and
# device paths.
set -euo pipefail
build=${1:?usage: $0 build-dir}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_eq() { [ "$2" == "$3" ] || fail "$1: got [$2], want [$3]"; }

(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" > "$tmp/cpack.log" 2>&1) ||
  { cat "$tmp/cpack.log"; exit 1; }
deb=$(ls "$tmp"/out/linkchk_*.deb)
root=$tmp/root
dpkg -x "$deb" "$root"

expect_eq "version" "$("$root/usr/bin/linkchk" --version)" "linkchk 0.1.0"
file "$root/usr/bin/linkchk" | grep -q ", stripped" || fail "not stripped: $(file "$root/usr/bin/linkchk")"
manual=$(MANWIDTH=80 MANPAGER=cat man -l "$root/usr/share/man/man1/linkchk.1.gz" 2> "$tmp/man.err")
grep -q "^NAME" <<< "$manual" && grep -q "linkchk - " <<< "$manual" || fail "man -l: [$manual]"
[ -s "$tmp/man.err" ] && fail "man -l warned: $(cat "$tmp/man.err")"
for doc in README.md copyright; do
  [ -s "$root/usr/share/doc/linkchk/$doc" ] || fail "no usr/share/doc/linkchk/$doc"
done
grep -q "^License: MIT" "$root/usr/share/doc/linkchk/copyright" || fail "copyright names no licence"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libncursesw6 libstdc++6; do
  [[ "$depends" == *"$lib ("* ]] || fail "Depends lacks $lib: [$depends]"
done

# complete WORDS...: what the completion offers for the last word.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _linkchk
    printf "%s\n" "${COMPREPLY[@]}"' _ "$root/usr/share/bash-completion/completions/linkchk" "$@"
}
mkdir "$tmp/dev"
touch "$tmp/dev/ttyUSB0" "$tmp/dev/ttyUSB1"
expect_eq "options" "$(complete_words linkchk --de)" "--device"
expect_eq "port switches" "$(complete_words linkchk --sim /)" "$(printf '/%s\n' 1 2 3 4)"
expect_eq "device paths" "$(complete_words linkchk --device "$tmp/dev/ttyU" | sort)" \
  "$(printf '%s\n' "$tmp/dev/ttyUSB0" "$tmp/dev/ttyUSB1")"
expect_eq "peers" "$(complete_words linkchk --sim --peer "")" "$(printf '%s\n' ack echo)"

[ "$failures" -eq 0 ] && echo ok || { echo "$failures checks failed"; exit 1; }
