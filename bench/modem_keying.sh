#!/usr/bin/env bash
# Keying measured on the modem lines over many sends, and the CPU a send takes
# while it waits for DSR on TIOCMIWAIT: linkchk on a pty with the modem-lines
# library, a virtual KM-450 on the far end.
#   bench/modem_keying.sh BUILD_DIR [SENDS]
set -euo pipefail
build=$(cd "${1:?usage: $0 build-dir [sends]}" && pwd)
count=${2:-100}
tests=$(dirname "$0")/../tests/e2e
set -- "$build/linkchk" "$build/tests/virtual_km450" "$build/tests/libmodem_lines.so"
source "$tests/lib.sh"
source "$tests/modem_lines.sh"

virtual_station k bench || finish
lined_pane k /1
wait_for k "^ Receiving " || finish
t send-keys -t e2e:k F4
wait_for k "\(No Filter\)" || finish
for i in $(seq "$count"); do
  t send-keys -t e2e:k "message $i" Enter
  while [ "$(sends k | wc -l)" -lt "$i" ]; do sleep 0.05; done
done
sends k | awk '{ print $1 }' | sort -n | awk '{ v[NR] = $1 }
  END { printf "RTS on to first byte, %d sends: min %.2f median %.2f max %.2f ms\n", NR, v[1], v[int((NR + 1) / 2)], v[NR] }'
sends k | awk '{ print $2 }' | sort -n | awk '{ v[NR] = $1 }
  END { printf "last byte to RTS off, %d sends: min %.2f median %.2f max %.2f ms\n", NR, v[1], v[int((NR + 1) / 2)], v[NR] }'

# A send held by DSR off for 10 s: CPU ticks of the process meanwhile.
pid=$(grep -oP '^holder pid=\K[0-9]+' "$E2E_TMP/k.log" | tail -1)
control k "dsr off"
t send-keys -t e2e:k "held" Enter
sleep 1
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(ticks)
sleep 10
echo "CPU in the DSR wait on TIOCMIWAIT: $(($(ticks) - before)) ticks in 10 s"
control k "dsr free"
t send-keys -t e2e:k Escape
wait_exit k >/dev/null
finish
