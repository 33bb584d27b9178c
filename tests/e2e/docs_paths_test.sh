#!/usr/bin/env bash
# The developers' documents name only files and folders that exist.
source "$(dirname "$0")/lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)

for doc in docs/ARCHITECTURE.md HACKING.md; do
  [ -f "$root/$doc" ] || { fail "$doc is missing"; continue; }
  # Paths in backquotes or at the start of a command: src/..., tests/..., scripts/... and so on.
  paths=$(grep -oE '(src|tests|scripts|bench|fuzz|docs|cmake)/[A-Za-z0-9_./*-]*[A-Za-z0-9_*]' \
    "$root/$doc" | sort -u)
  [ -n "$paths" ] || fail "$doc names no paths"
  while IFS= read -r path; do
    # A glob or a folder named with its trailing part, such as tests/<folder>/, stands for many.
    compgen -G "$root/$path" > /dev/null || fail "$doc names $path, which does not exist"
  done <<<"$paths"
  # Names inside src/ in backquotes, with or without their extension: `sim/echo`, `stats/log_format`.
  names=$(grep -oE '`(platform|control|radio|receive|screen|stats|report|sim|station|app)/[A-Za-z0-9_./]+`' \
    "$root/$doc" | tr -d '`' | sort -u)
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    compgen -G "$root/src/$name*" > /dev/null || fail "$doc names $name, which is not in src/"
  done <<<"$names"
done
finish
