#!/usr/bin/env bash
# The Debian package: built with cpack from the build's configuration,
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
# Every shared library the binary needs comes from a package it depends on
# (which ones depends on LINKCHK_STATIC_LIBS; libc always).
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *"libc6 ("* ]] || fail "Depends lacks libc6: [$depends]"
for soname in $(readelf -d "$root/usr/bin/linkchk" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  library=$(ldconfig -p | awk -v name="$soname" '$1 == name && !found { print $NF; found = 1 }')
  owner=$( (dpkg -S "$library" || dpkg -S "$(readlink -f "$library")") 2> /dev/null |
    sed -n '1s/:.*//p') || true
  [[ -n "$owner" && ", $depends," == *", $owner"[\ ,]* ]] || fail "Depends lacks $owner for $soname: [$depends]"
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
