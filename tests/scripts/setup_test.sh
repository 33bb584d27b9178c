#!/usr/bin/env bash
# scripts/setup with stand-ins for dpkg-query, apt-get, sudo and id, on a PATH
# of their own: `run` asks only for what building and running needs, `test`
# for what testing needs too; root installs, a user with sudo installs through
# sudo, a user without sudo gets the one apt-get line; nothing missing, nothing
# done.
set -euo pipefail
setup=${1:?usage: $0 path/to/scripts/setup}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir "$tmp/bin" "$tmp/bin-sudo"
for tool in bash grep env cat; do ln -s "$(command -v "$tool")" "$tmp/bin/$tool"; done
cat > "$tmp/bin/dpkg-query" <<'STUB'
#!/bin/bash
grep -qx -- "${!#}" "$INSTALLED" && printf 'install ok installed' || exit 1
STUB
cat > "$tmp/bin/apt-get" <<'STUB'
#!/bin/bash
echo "apt-get $* [${DEBIAN_FRONTEND:-}]" >> "$CALLS"
STUB
cat > "$tmp/bin/id" <<'STUB'
#!/bin/bash
echo "$FAKE_UID"
STUB
cat > "$tmp/bin-sudo/sudo" <<'STUB'
#!/bin/bash
echo "sudo" >> "$CALLS"
exec "$@"
STUB
chmod +x "$tmp"/bin/* "$tmp"/bin-sudo/*

build="cmake ninja-build g++ libncurses-dev nlohmann-json3-dev"

# run_setup UID PATH-EXTRA PURPOSE INSTALLED...: sets status, out, calls.
run_setup() {
  local uid=$1 extra=$2 purpose=$3
  shift 3
  printf '%s\n' "$@" > "$tmp/installed"
  : > "$tmp/calls"
  set +e
  out=$(FAKE_UID=$uid INSTALLED=$tmp/installed CALLS=$tmp/calls PATH="$extra$tmp/bin" \
    "$tmp/bin/bash" "$setup" "$purpose" 2>&1)
  status=$?
  set -e
  calls=$(cat "$tmp/calls")
}

run_setup 0 "" run
[ "$status" -eq 0 ] || fail "root, run: status $status [$out]"
[[ "$calls" == *"apt-get install -y -qq $build [noninteractive]" ]] || fail "root, run: [$calls]"
[[ "$calls" == *tmux* ]] && fail "root, run asks for test packages: [$calls]"

run_setup 0 "" test cmake
[[ "$calls" == *"install -y -qq ninja-build g++ "*" googletest "*" tmux socat picocom minicom "* ]] ||
  fail "root, test: [$calls]"
[[ "$calls" == *" cmake "* ]] && fail "root, test asks for what is installed: [$calls]"

run_setup 1000 "$tmp/bin-sudo:" run
[ "$status" -eq 0 ] || fail "user with sudo: status $status [$out]"
[ "$calls" = "$(printf '%s\n' sudo "apt-get update -qq [noninteractive]" sudo \
  "apt-get install -y -qq $build [noninteractive]")" ] || fail "user with sudo: [$calls]"

run_setup 1000 "" run
[ "$status" -eq 1 ] || fail "user without sudo: status $status"
[ "$(grep -c apt-get <<< "$out")" -eq 1 ] && [[ "$out" == *"  apt-get install -y $build" ]] ||
  fail "user without sudo: [$out]"
[ -z "$calls" ] || fail "user without sudo installed: [$calls]"

run_setup 1000 "" run $build
[ "$status" -eq 0 ] && [ -z "$out$calls" ] || fail "nothing missing: $status [$out] [$calls]"

[ "$failures" -eq 0 ] && echo ok || { echo "$failures checks failed"; exit 1; }
