# Helpers for the runs on real serial drivers: the release binary in a QEMU
# guest (scripts/vm), its COM1, COM2 and USB adapter each on a pty whose far end
# is a virtual KM-450, the modem-lines library preloaded into QEMU so that the
# guest's UARTs see the modem's DSR and the modem sees their RTS and DTR.
#   usage of a test: TEST linkchk virtual_km450 libmodem_lines.so
source "$(dirname "$0")/../e2e/lib.sh"
# The emulator hands the guest's bytes and line changes over when its virtual CPU
# runs: on cores shared with other tests a send's edge may come tens of ms late,
# now and then over a hundred, and the medians a few ms off; the adapter's last
# bytes too, after RTS has dropped on the guest's clock. So each send is held to
# the radio's times loosely (a lead or tail 100 ms short is a fault all the same:
# RTS dropping before the line has carried the bytes), the medians within 15 ms,
# and off_time tells how many were off by more than 20 ms.
KEYING_LATE=1000 KEYING_EARLY=100 KEYING_SPREAD=15
source "$(dirname "$0")/../e2e/modem_lines.sh"
VM_SCRIPT=$(realpath "$(dirname "$0")/../../scripts/vm")
SHARE=$E2E_TMP/share

# boot_vm CHANNEL_COM1 CHANNEL_COM2 CHANNEL_USB: the three virtual KM-450s (com1,
# com2, usb: their logs $E2E_TMP/NAME.log), then the guest; returns once it is up.
# A signal the modem is told to give goes to the guest's program through the share.
boot_vm() {
  mkdir -p "$SHARE/cmd"
  local name channel
  for name in com1 com2 usb; do
    channel=$1
    shift
    virtual_station "$name" "$channel" --signal-file "$SHARE/signal.$name" || return 1
  done
  local started=$SECONDS
  # Niced: the emulator's virtual CPU would otherwise hold a core that the tests
  # running beside it need the moment they wake.
  LINKCHK_MODEM_LINES="$E2E_TMP/com1.lines:$E2E_TMP/com2.lines:$E2E_TMP/usb.lines" \
    QEMU_LD_PRELOAD=$(realpath "$PRELOAD") nice -n 19 "$VM_SCRIPT" "$BIN" "$E2E_TMP" \
    > "$E2E_TMP/qemu.log" 2>&1 &
  local end=$((SECONDS + 120))
  while [ ! -e "$SHARE/ready" ]; do
    if [ $SECONDS -ge $end ] || ! jobs %% > /dev/null 2>&1; then
      fail "the guest did not come up; QEMU said: $(cat "$E2E_TMP/qemu.log")"
      return 1
    fi
    sleep 0.1
  done
  echo "guest up after $((SECONDS - started)) s"
}

# guest NAME COMMAND: runs COMMAND (sh) in the guest, in the background; its output
# lands in $SHARE/cmd/NAME.out and .err.
guest() {
  printf '%s\n' "$2" > "$SHARE/cmd/$1.part"
  mv "$SHARE/cmd/$1.part" "$SHARE/cmd/$1.sh"
}

# guest_wait NAME [SECONDS]: its exit status once it has ended, "none" if it does not.
guest_wait() {
  local name=$1 end=$((SECONDS + ${2:-20}))
  while [ $SECONDS -lt $end ]; do
    [ -s "$SHARE/cmd/$name.status" ] && { cat "$SHARE/cmd/$name.status"; return 0; }
    sleep 0.1
  done
  echo none
}

guest_out() { cat "$SHARE/cmd/$1.out"; }
guest_err() { cat "$SHARE/cmd/$1.err"; }

# guest_run NAME COMMAND: runs it and waits; prints its output.
guest_run() {
  guest "$1" "$2"
  local status
  status=$(guest_wait "$1")
  [ "$status" = 0 ] || fail "guest $1 [$2]: status $status: $(guest_err "$1")"
  guest_out "$1"
}

# signalled PROGRAM: a guest command that runs PROGRAM and hands it the signal the
# modem of NAME gives (the number it writes to /share/signal.NAME).
signalled() {
  local name=$1
  shift
  echo "rm -f /share/signal.$name; $*  & pid=\$!
    while kill -0 \$pid 2> /dev/null && [ ! -e /share/signal.$name ]; do pause 0.002; done
    [ -e /share/signal.$name ] && kill -\$(cat /share/signal.$name) \$pid
    wait \$pid"
}

# monitor COMMAND: one command to QEMU's monitor.
monitor() {
  printf "%s\n" "$1" | socat - "UNIX-CONNECT:$E2E_TMP/monitor.sock" > /dev/null
}

stop_vm() {
  touch "$SHARE/poweroff"
}

# ms_between T0 T1: milliseconds from one log time to another.
ms_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b - a) / 1e6 }'; }

# spread NAME: "lead min/median/max, tail min/median/max" of NAME's keyed sends.
spread() {
  local name=$1
  for column in 1 2; do
    sends "$name" | awk -v c=$column '{ print $c }' | sort -n |
      awk -v what="$([ $column = 1 ] && echo lead || echo tail)" '{ v[NR] = $1 }
        END { if (NR) printf "%s %.2f / %.2f / %.2f ms over %d sends\n", what, v[1],
          v[int((NR + 1) / 2)], v[NR], NR }'
  done
}

# sent_without_dsr NAME: the keyed sends of messages (20 bytes or more) whose RTS
# came on while the modem's DSR was off; an acknowledgement does not wait for
# DSR. An opening of the port, which raises DTR with RTS, is no send.
sent_without_dsr() {
  awk 'BEGIN { dsr = 1 } /^dsr / { dsr = $3 == "on=1" }
    /^edge / { if ($4 == "rts=1" && dtr == 1) at_on = dsr; dtr = $3 == "dtr=1" }
    /^send / { split($6, b, "="); if (b[2] >= 20 && !at_on && $7 == "opened=0") print }' \
    "$E2E_TMP/$1.log"
}

# off_time NAME: how many sends had a lead or tail off by more than 20 ms.
off_time() {
  sends "$1" | awk -v name="$1" '$1 > 494.3 + 20 || $2 > 274.6 + 20 || $2 < 274.6 - 20 { n++ }
    END { printf "%s: %d of %d sends keyed over 20 ms off\n", name, n, NR }'
}
