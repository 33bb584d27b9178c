#!/usr/bin/env bash
# The bash completion that the build makes from the table of options, against
# linkchk --help: every option --help lists is offered under each of its
# names, and "report" and "study" as the first word, each with its own
# options; a value is offered by its kind (files, serial devices, ack and
# echo, nothing for a name or a number), the port switches where the command
# tail goes, and nothing that does not begin with the word typed. Each case
# runs in a bare bash and, where bash-completion is installed, in one with its
# helpers that loads the script the way it loads an installed completion.
set -euo pipefail
script=$(realpath "${1:?usage: $0 completion-script linkchk}")
bin=$(realpath "${2:?usage: $0 completion-script linkchk}")
source "$(dirname "$0")/../support/checks.sh"

# The names of the options of --help: "  -h, --help  show this help" gives -h and --help.
names=$("$bin" --help | awk '/^  -/ {
  sub(/^  /, ""); sub(/  .*/, ""); n = split($0, part, ", ")
  for (i = 1; i <= n; i++) { split(part[i], word, " "); print word[1] } }')
[ "$(wc -l <<< "$names")" -ge 18 ] || fail "too few options found in linkchk --help: [$names]"
long=$(grep -- '^--' <<< "$names")
ports=$(printf '/%s\n' 1 2 3 4)

# Files to complete, in the directory the cases run in, and a by-id directory
# with one link (a file stands in for the device: tests open no real one).
work=$tmp/work
mkdir -p "$work/runs" "$tmp/by-id" "$tmp/user/completions"
touch "$work/run.log" "$work/old.log" "$tmp/adapter"
ln -s "$tmp/adapter" "$tmp/by-id/usb-KM450-if00-port0"
files=$(printf '%s\n' old.log run.log runs)
cp "$script" "$tmp/user/completions/linkchk"

helpers=/usr/share/bash-completion/bash_completion
environments=(bare)
if [ -f "$helpers" ]; then
  environments+=(helpers)
else
  echo "bash-completion is not installed: the cases run in a bare bash only"
fi

# offers ENVIRONMENT WORD...: what the completion offers for the last word,
# called as bash calls it, one offer a line, sorted.
offers() {
  local environment=$1
  shift
  (cd "$work" && LINKCHK_SERIAL_BY_ID=$tmp/by-id BASH_COMPLETION_USER_DIR=$tmp/user \
    XDG_DATA_DIRS=$tmp/none bash --norc --noprofile -c '
    environment=$1 script=$2 helpers=$3
    shift 3
    if [ "$environment" = helpers ]; then
      source "$helpers"
      __load_completion linkchk || { echo "bash-completion did not load the completion"; exit; }
    else
      source "$script"
    fi
    registered=$(complete -p linkchk) ||
      { echo "the script registers no completion for linkchk"; exit; }
    [[ $registered =~ -F\ ([^ ]+) ]] || { echo "no function in [$registered]"; exit; }
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    "${BASH_REMATCH[1]}" linkchk "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$environment" "$script" "$helpers" "$@") | LC_ALL=C sort
}

# check | the words, the last one being completed | the offers, as words for printf
cases=(
  "includes|linkchk ''|\$names report \$ports"
  "exactly|linkchk --|\$long"
  "exactly|linkchk --pe|--peer"
  "exactly|linkchk --de|--device"
  "exactly|linkchk --sim --peer ''|ack echo"
  "exactly|linkchk --sim --peer e|echo"
  "exactly|linkchk --sim --peer = ''|ack echo"
  "exactly|linkchk r|report"
  "exactly|linkchk --sim r|"
  "exactly|linkchk report ''|\$files"
  "exactly|linkchk report r|run.log runs"
  "exactly|linkchk report run.log ''|-o --output --json --csv --max-size"
  "exactly|linkchk report run.log -|-o --output --json --csv --max-size"
  "exactly|linkchk report run.log -o ''|\$files"
  "exactly|linkchk report run.log --output =|\$files"
  "exactly|linkchk report -o x.html ''|\$files"
  "exactly|linkchk st|study"
  "includes|linkchk study ''|--stations --loss --gap --json -o --log --beacon"
  "exactly|linkchk study --js|--json"
  "exactly|linkchk study --json ''|\$files"
  "exactly|linkchk study -o ''|\$files"
  "exactly|linkchk study --stations 2,5 --log = r|run.log runs"
  "exactly|linkchk study --stations ''|"
  "exactly|linkchk --log ''|\$files"
  "exactly|linkchk --log =|\$files"
  "exactly|linkchk --log = r|run.log runs"
  "includes|linkchk --device ''|$tmp/by-id/usb-KM450-if00-port0"
  "includes|linkchk --device /dev/pt|/dev/pts"
  "exactly|linkchk --device $tmp/by-id/|$tmp/by-id/usb-KM450-if00-port0"
  "exactly|linkchk --sim /|\$ports"
  "exactly|linkchk -- ''|\$ports"
  "exactly|linkchk --sim -- --log ''|\$ports"
  "includes|linkchk --sim ''|\$names \$ports"
  "includes|linkchk --sim --loss 5 ''|\$names \$ports"
  "exactly|linkchk --sim --channel ''|"
  "exactly|linkchk --sim --loss ''|"
  "exactly|linkchk --test ''|"
)

for environment in "${environments[@]}"; do
  for row in "${cases[@]}"; do
    IFS='|' read -r check line want <<< "$row"
    eval "words=($line)"
    want=$(eval "printf '%s\n' $want" | LC_ALL=C sort)
    got=$(offers "$environment" "${words[@]}")
    what="$environment [$line]"
    case $check in
      exactly) [ "$got" == "$want" ] || fail "$what: offers [$got], want [$want]" ;;
      includes)
        missing=$(LC_ALL=C comm -13 <(echo "$got") <(echo "$want"))
        [ -z "$missing" ] || fail "$what: does not offer [$missing]; offers [$got]"
        ;;
    esac
    typed=${words[-1]}
    [ "$typed" == = ] && typed=
    while IFS= read -r offer; do
      [[ -z $offer || $offer == "$typed"* ]] || fail "$what: offers $offer"
    done <<< "$got"
  done

  # Without a path begun, the devices are serial ones: not the consoles, not the
  # terminal itself.
  while IFS= read -r device; do
    [[ $device =~ ^/dev/tty[0-9]*$ ]] && fail "$environment: --device offers $device"
    [ -e "$device" ] || fail "$environment: --device offers $device, which does not exist"
  done < <(offers "$environment" linkchk --device '')
done

finish_checks
