#!/usr/bin/env bash
# What scripts/run builds is enough for `cmake --install`: its build directory,
# configured from scratch as scripts/run configures it, builds with the program
# every file the install takes from it (the plan, not a second build of it all).
# The install of the build under test into a scratch DESTDIR then puts exactly
# the program, its manual page, the bash completion and the documents in place,
# each usable: the program runs, the manual renders, the completion completes.
set -euo pipefail
root=${1:?usage: $0 source-dir build-dir}
built=${2:?usage: $0 source-dir build-dir}
source "$(dirname "$0")/../support/checks.sh"

# Configured as scripts/run configures its own.
run_build=$tmp/run-build
(cd "$root" && cmake --preset run -B "$run_build" > "$tmp/configure.log" 2>&1) ||
  { cat "$tmp/configure.log" >&2; echo "scripts/run's configure failed"; exit 1; }
plan=$(ninja -C "$run_build" -t commands linkchk)
taken=$(grep -o "\"$run_build/[^\"\$]*\"" "$run_build/cmake_install.cmake" | tr -d '"' | sort -u)
[ -n "$taken" ] || fail "the install takes nothing from the build directory"
for file in $taken; do
  name=${file#"$run_build"/}
  [ "$name" = linkchk ] && continue
  grep -qE "(^|[ /])${name//./\\.}( |$)" <<< "$plan" ||
    fail "building linkchk does not make $name, which the install takes"
done

project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$built/CMakeCache.txt")
DESTDIR=$tmp/root cmake --install "$built" > "$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; echo "cmake --install failed"; exit 1; }
prefix=$tmp/root$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$built/CMakeCache.txt")
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
expect_eq "installed files" "$installed" "$(printf '%s\n' \
  bin/linkchk \
  lib/systemd/system/linkchk-answer@.service \
  share/bash-completion/completions/linkchk \
  share/doc/linkchk/README.md \
  share/doc/linkchk/changelog.Debian.gz \
  share/doc/linkchk/copyright \
  share/doc/linkchk/docs/report.png \
  share/doc/linkchk/docs/study.png \
  share/man/man1/linkchk.1.gz | sort)"

expect_eq "installed --version" "$("$prefix/bin/linkchk" --version)" "linkchk $project_version"
manual=$(MANWIDTH=80 MANPAGER=cat man -l "$prefix/share/man/man1/linkchk.1.gz" 2> "$tmp/man.err")
grep -q "^NAME" <<< "$manual" && grep -q "linkchk - " <<< "$manual" || fail "man -l: [$manual]"
[ -s "$tmp/man.err" ] && fail "man -l warned: $(cat "$tmp/man.err")"
options=$(bash -c 'source "$1"; COMP_WORDS=(linkchk --de); COMP_CWORD=1; _linkchk
  printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix/share/bash-completion/completions/linkchk")
expect_eq "completion" "$options" "--device"

finish_checks
