#!/usr/bin/env bash
# The Windows zip: built with cpack from the build's configuration into a
# scratch directory, it holds one folder with linkchk.exe, the README and the
# picture it links to, the licence, the manual page as a web page (with every
# section of docs/linkchk.1) and the note on COM ports, and nothing else; the
# README names the web page.
set -euo pipefail
build=${1:?usage: $0 build-dir}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/../support/checks.sh"

(cd "$tmp" && cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$tmp/out" > "$tmp/cpack.log" 2>&1) ||
  { cat "$tmp/cpack.log"; exit 1; }
zip=$(ls "$tmp"/out/linkchk-*-win64.zip)
top=$(basename "$zip" .zip)
expect_eq "files in the zip" "$(unzip -Z1 "$zip" | grep -v '/$' | sort)" \
  "$(printf "$top/%s\n" LICENSE README.md docs/report.png docs/study.png linkchk.exe linkchk.html \
    windows-com-ports.txt | sort)"
unzip -q "$zip" -d "$tmp/unpacked"
dir=$tmp/unpacked/$top

cmp -s "$dir/LICENSE" "$source_dir/LICENSE" || fail "the zip's LICENSE is not the project's"
if command -v file > /dev/null; then
  file "$dir/linkchk.exe" | grep -q "PE32+ executable (console) x86-64" ||
    fail "linkchk.exe: $(file "$dir/linkchk.exe")"
fi
page=$dir/linkchk.html
grep -qF '<title>LINKCHK(1)</title>' "$page" || fail "linkchk.html is no manual page: $(head -c 300 "$page")"
while IFS= read -r section; do
  grep -qF "id=\"${section// /_}\"" "$page" || fail "linkchk.html lacks the section $section"
done < <(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$source_dir/docs/linkchk.1")
grep -qF 'linkchk --sim --peer echo /1' "$page" || fail "linkchk.html lacks the simulator example"

grep -qF '`linkchk.html`' "$dir/README.md" || fail "the zip's README does not name linkchk.html"
links=$(grep -oE '\]\([^):#]+\)' "$dir/README.md" | sed 's/^](//; s/)$//') || true
for link in $links; do
  [ -f "$dir/$link" ] || fail "the README links to $link, which the zip lacks"
done

finish_checks
