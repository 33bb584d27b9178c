#!/usr/bin/env bash
# scripts/check-layers on a scratch copy of src/: the tree as it is passes;
# each include planted across a layer fails, naming the file; the shared
# helpers of os/ stay open to the simulator's transport; platform/linux may
# use platform/posix, not the other way round; control's code, not its
# headers, may call the other subsystems.
set -euo pipefail
check=${1:?usage: $0 path/to/scripts/check-layers path/to/src}
src=${2:?usage: $0 path/to/scripts/check-layers path/to/src}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# planted FILE LINE: runs the check on a fresh copy with LINE added at the top
# of FILE; sets status and out.
planted() {
  rm -rf "$tmp/src"
  cp -r "$src" "$tmp/src"
  mkdir -p "$(dirname "$tmp/src/$1")"
  { echo "$2"; cat "$tmp/src/$1" 2>/dev/null || true; } > "$tmp/src/$1.new"
  mv "$tmp/src/$1.new" "$tmp/src/$1"
  set +e
  out=$(bash "$check" "$tmp/src" 2>&1)
  status=$?
  set -e
}

# refused FILE LINE: the planted line is named as a broken rule.
refused() {
  planted "$1" "$2"
  [ "$status" -ne 0 ] || fail "not refused: $2 in $1"
  [[ "$out" == *"$1:1:$2"* ]] || fail "$2 in $1 not named: [$out]"
}

planted radio/beacon.cpp ""
[ "$status" -eq 0 ] || fail "the tree as it is: status $status [$out]"

refused radio/beacon.cpp "#include <thread>"
refused screen/main_screen.cpp "#include <iostream>"
refused radio/beacon.cpp '#include "stats/run_stats.h"'
refused control/main_loop.cpp '#include "sim/air.h"'
refused control/station.h '#include "radio/ack_cycle.h"'
refused control/control.h '#include "receive/receive.h"'
refused control/main_loop.cpp '#include "platform/posix/poll_clock.h"'
refused platform/cp437.cpp '#include "control/station.h"'
refused platform/posix/port_presence.cpp '#include "platform/linux/sysfs_tty.h"'
refused sim/posix/realtime_modem.cpp '#include "platform/linux/sysfs_tty.h"'
refused platform/linux/sysfs_tty.cpp '#include "station/assembly.h"'
refused sim/posix/realtime_modem.cpp '#include "sim/linux/flag.h"'
refused sim/linux/event_flag.cpp '#include "platform/posix/terminal.h"'
refused sim/sim_modem.cpp '#include "sim/posix/realtime_modem.h"'
refused sim/sim_modem.cpp '#include "control/station.h"'
refused sim/wire.cpp '#include "station/assembly.h"'
refused sim/posix/realtime_modem.cpp '#include "platform/posix/terminal.h"'
refused sim/posix/realtime_modem.cpp '#include "station/peer.h"'
refused stats/run_stats.cpp '#include "sim/air.h"'
refused stats/run_stats.cpp '#include "control/station.h"'
refused stats/run_stats.cpp "#include <unistd.h>"
refused station/peer.cpp '#include "sim/posix/realtime_modem.h"'
refused station/assembly.cpp '#include "platform/posix/serial_device.h"'
refused station/assembly.cpp '#include "app/station_run.h"'
refused station/assembly.cpp "#include <unistd.h>"
refused control/main_loop.cpp '#include "station/assembly.h"'

planted sim/posix/realtime_modem.cpp '#include "os/posix/unique_fd.h"'
[ "$status" -eq 0 ] || fail "os/posix refused to the simulator's transport: [$out]"
planted platform/linux/sysfs_tty.cpp '#include "platform/posix/port_presence.h"'
[ "$status" -eq 0 ] || fail "platform/posix refused to platform/linux: [$out]"
planted sim/linux/event_flag.cpp '#include "sim/posix/realtime_modem.h"'
[ "$status" -eq 0 ] || fail "sim/posix refused to sim/linux: [$out]"
planted station/assembly.cpp '#include "sim/sim_modem.h"'
[ "$status" -eq 0 ] || fail "sim/ refused to a way of running a station: [$out]"
planted control/function_keys.cpp '#include "radio/radio.h"'
[ "$status" -eq 0 ] || fail "radio/ refused to control's code: [$out]"

planted extra/new.cpp "// a folder nobody placed"
[ "$status" -ne 0 ] && [[ "$out" == *"extra/"* ]] || fail "a folder without a rule passed: [$out]"

[ "$failures" -eq 0 ] && echo "check_layers_test: all passed"
exit "$failures"
