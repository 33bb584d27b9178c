# What the shell tests outside tmux share: a scratch directory removed at the
# end, failures counted rather than stopping at the first, and the verdict.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_eq() { [ "$2" == "$3" ] || fail "$1: got [$2], want [$3]"; }
finish_checks() { [ "$failures" -eq 0 ] && echo ok || { echo "$failures checks failed"; exit 1; }; }
