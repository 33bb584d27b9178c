#!/usr/bin/env bash
# The Debian package: built with cpack from the build's configuration,
# unpacked into a scratch root with dpkg -x; the binary there runs (--version)
# and is stripped, its manual page renders with man -l, the README (with what
# it links to), the copyright and the Debian changelog of this version are in
# usr/share/doc/linkchk, the dependencies came from dpkg-shlibdeps, the bash
# completion is recommended and completes options, port switches and device
# paths, the answering station's systemd unit runs a command line the program
# takes, and lintian (where installed) finds no error and no warning.
set -euo pipefail
build=${1:?usage: $0 build-dir}
source "$(dirname "$0")/../support/checks.sh"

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
docs=$root/usr/share/doc/linkchk
for doc in README.md copyright changelog.Debian.gz; do
  [ -s "$docs/$doc" ] || fail "no usr/share/doc/linkchk/$doc"
done
grep -q "^License: MIT" "$docs/copyright" || fail "copyright names no licence"
# What the README links to (its picture) is beside it; web addresses aside.
links=$(grep -oE '\]\([^):#]+\)' "$docs/README.md" | sed 's/^](//; s/)$//') || true
for link in $links; do
  [ -f "$docs/$link" ] || fail "the shipped README links to $link, which the package lacks"
done
version=$(dpkg-deb -f "$deb" Version)
entry=$(zcat "$docs/changelog.Debian.gz" | head -1) || true
[[ "$entry" == "linkchk ($version) "* ]] ||
  fail "the changelog's last entry is [$entry], the package is $version: add one to packaging/changelog"
expect_eq "Recommends" "$(dpkg-deb -f "$deb" Recommends)" "bash-completion"
# Every shared library the binary needs comes from a package it depends on
# (which ones depends on LINKCHK_STATIC_LIBS; libc always).
depends=$(dpkg-deb -f "$deb" Depends) || true
[[ "$depends" == *"libc6 ("* ]] || fail "Depends lacks libc6: [$depends]"
for soname in $(readelf -d "$root/usr/bin/linkchk" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  library=$(ldconfig -p | awk -v name="$soname" '$1 == name && !found { print $NF; found = 1 }')
  owner=$( (dpkg -S "$library" || dpkg -S "$(readlink -f "$library")") 2> /dev/null |
    sed -n '1s/:.*//p') || true
  [[ -n "$owner" && ", $depends," == *", $owner"[\ ,]* ]] || fail "Depends lacks $owner for $soname: [$depends]"
done

cmp -s "$root/usr/share/bash-completion/completions/linkchk" "$build/linkchk.bash-completion" ||
  fail "the package's bash completion is not the one the build made from the options"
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

# The answering station's unit: its instance names the device, and its command
# line is one the program takes (a device that is not there is a missing port,
# status 1, not a usage error, status 2).
unit=$root/usr/lib/systemd/system/linkchk-answer@.service
if [ -f "$unit" ]; then
  exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
  [[ "$exec_start" == "/usr/bin/linkchk --answer echo --device /dev/%I "* ]] ||
    fail "the unit runs [$exec_start]"
  command=${exec_start//%I/$tmp\/no-such-tty}
  command=${command//%i/no-such-tty}
  read -r -a words <<< "${command/#\/usr\/bin\/linkchk/$root/usr/bin/linkchk}"
  status=0
  "${words[@]}" > "$tmp/unit.out" 2> "$tmp/unit.err" < /dev/null || status=$?
  expect_eq "the unit's command on a missing device" "$status" 1
  grep -q "no-such-tty: no such device" "$tmp/unit.err" || fail "the unit's command: $(cat "$tmp/unit.err")"
  grep -qx 'BindsTo=dev-%i.device' "$unit" || fail "the unit outlives its device"
else
  fail "no usr/lib/systemd/system/linkchk-answer@.service"
fi

# lintian: no error and no warning but one that only an upload to Debian's
# archive can mend (its first upload closes a request-for-packaging bug). A
# build that links tinfo in (LINKCHK_STATIC_LIBS, a portable binary) embeds it
# on purpose.
if command -v lintian > /dev/null; then
  suppress=initial-upload-closes-no-bugs
  grep -qx 'LINKCHK_STATIC_LIBS:BOOL=ON' "$build/CMakeCache.txt" && suppress+=,embedded-library
  status=0
  lintian --fail-on none --suppress-tags "$suppress" "$deb" > "$tmp/lintian.out" 2>&1 || status=$?
  sed 's/^/lintian: /' "$tmp/lintian.out"
  [ "$status" -eq 0 ] || fail "lintian ended with status $status"
  while IFS= read -r line; do fail "lintian: $line"; done < <(grep -E '^[EW]: ' "$tmp/lintian.out")
fi

finish_checks
