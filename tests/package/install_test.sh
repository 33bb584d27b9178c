#!/usr/bin/env bash
# What scripts/run builds is enough for `cmake --install`: scripts/run itself
# builds into a scratch build directory (only what it always builds) and runs
# the program; the install into a scratch DESTDIR then completes and puts
# exactly the program, its manual page, the bash completion and the documents
# in place, each usable: the program runs, the manual renders, the completion
# completes.
set -euo pipefail
root=${1:?usage: $0 source-dir}
source "$(dirname "$0")/../support/checks.sh"

build=$tmp/build
status=0
version=$(LINKCHK_BUILD_DIR=$build CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2} \
  nice "$root/scripts/run" --version 2> "$tmp/run.err") || status=$?
[ "$status" -eq 0 ] || { cat "$tmp/run.err" >&2; echo "scripts/run failed with status $status"; exit 1; }
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
expect_eq "scripts/run --version" "$version" "linkchk $project_version"

DESTDIR=$tmp/root cmake --install "$build" > "$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; echo "cmake --install failed after scripts/run's build"; exit 1; }
prefix=$tmp/root$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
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
