#!/usr/bin/env bash
# The modem lines on the guest's real drivers, the 8250 (COM1, /dev/ttyS0) and
# ftdi_sio (QEMU's FT232, /dev/ttyUSB0), side by side, each with a virtual KM-450
# on its host end and nobody else on its channel: --list-ports; DSR gates the
# send, the station waiting in TIOCMIWAIT, and RTS is never on while DSR is off;
# the UUCP lock in the guest's /var/lock; SIGTERM in the lead, the write and the
# tail drops RTS and DTR; Escape leaves both off; the adapter pulled out
# (QEMU's device_del) during a send.
source "$(dirname "$0")/lib.sh"

boot_vm lines-com1 lines-com2 lines-usb || finish

# --- The ports the guest has.
ports=$(guest_run ports "linkchk --list-ports")
echo "$ports"
for n in 0 1 2 3; do
  grep -qE "^/dev/ttyS$n +COM$((n + 1)) .*16550A" <<< "$ports" || fail "no 16550A ttyS$n in [$ports]"
done
grep -qE "^/dev/ttyUSB0 .*0403:6001" <<< "$ports" || fail "no FTDI adapter in [$ports]"

# One send of a station to nobody on each driver (one message, 116 bytes a
# frame): run PHASE starts them, with SIGTERM in PHASE of the first send.
declare -A device=([com1]="" [usb]="--device /dev/ttyUSB0")
start() {
  local phase=$1 port
  for port in com1 usb; do
    control $port "signal $phase 15"
    guest "$port-$phase" "$(signalled $port "linkchk ${device[$port]} --test 1 --test-length 100 /1")"
  done
}
keyed() { grep -c '^send .*opened=0' "$E2E_TMP/$1.log"; }
# keyings PORT: RTS raised by the program so far (not by an opening of the port).
keyings() {
  awk '/^edge / { if ($4 == "rts=1" && dtr == 1) n++; dtr = $3 == "dtr=1" } END { print n + 0 }' \
    "$E2E_TMP/$1.log"
}
# after_signal PORT: ms from the signal to RTS off.
after_signal() {
  local sent off
  sent=$(grep -oP '^signal t=\K[0-9]+' "$E2E_TMP/$1.log" | tail -1)
  off=$(awk -v s="$sent" '/^edge / { split($2, t, "="); if (t[2] > s && $4 == "rts=0") { print t[2]; exit } }' "$E2E_TMP/$1.log")
  [ -n "$sent" ] && [ -n "$off" ] && ms_between "$sent" "$off"
}
expect_stopped() {
  local port=$1 phase=$2 took
  expect_eq "$port: exit status after SIGTERM in the $phase" "$(guest_wait "$port-$phase" 10)" 4
  expect_eq "$port: lines after SIGTERM in the $phase" "$(last_lines $port)" "dtr=0 rts=0"
  took=$(after_signal $port)
  echo "$port: SIGTERM in the $phase, RTS off $took ms after the modem gave it"
  # Most of it is the relay: through the share, polled every 2 ms in a guest that
  # shares the cores with other tests. Well within a phase all the same.
  awk -v t="${took:-999}" 'BEGIN { exit !(t < 250) }' || fail "$port: RTS off $took ms after SIGTERM"
}

# --- DSR off: no send, the station waits in TIOCMIWAIT, the lock is taken.
for port in com1 usb; do control $port "dsr off"; done
start lead
# How often QEMU reads the host end's modem lines (TIOCMGET) meanwhile: a change
# of DSR reaches the guest's UART at most that much later.
for port in com1 usb; do control $port stats; done
sleep 2
for port in com1 usb; do control $port stats; done
sleep 0.1
for port in com1 usb; do
  awk -v p=$port '/^stats/ { split($3, r, "="); R[++n] = r[2] }
    END { printf "%s: QEMU reads the modem lines every %.1f ms\n", p, 2000 / (R[2] - R[1]) }' \
    "$E2E_TMP/$port.log"
done
for port in com1 usb; do expect_eq "$port: keyed sends while DSR is off" "$(keyed $port)" 0; done
held=$(guest_run held 'for p in $(pidof linkchk); do
  printf "pid %s" $p; for w in /proc/$p/task/*/wchan; do printf " %s" "$(cat $w)"; done; echo; done
  for f in /var/lock/LCK..*; do echo "$f $(cat $f)"; done')
echo "$held"
for lock in ttyS0 ttyUSB0; do
  pid=$(grep -oP "^/var/lock/LCK\.\.$lock +\K[0-9]+" <<< "$held")
  [ -n "$pid" ] || fail "no UUCP lock for $lock in the guest's /var/lock"
  grep -qE "^pid $pid .*(modem_status|tiocmiwait)" <<< "$held" ||
    fail "$lock: the station holding it does not wait in TIOCMIWAIT: [$held]"
done
# --- DSR on: the send goes, SIGTERM in its lead.
for port in com1 usb; do control $port "dsr free"; done
for port in com1 usb; do
  expect_stopped $port lead
  expect_eq "$port: bytes written before SIGTERM in the lead" \
    "$(grep -oP '^send .* bytes=\K[0-9]+' "$E2E_TMP/$port.log" | tail -1)" 0
done

# --- SIGTERM in the write and in the tail.
for phase in write tail; do
  start $phase
  for port in com1 usb; do expect_stopped $port $phase; done
done
for port in com1 usb; do
  bytes=$(grep -oP '^send .* bytes=\K[0-9]+' "$E2E_TMP/$port.log" | tail -2 | head -1)
  [ "$bytes" -lt 116 ] || fail "$port: the write went on after SIGTERM: $bytes bytes"
  expect_eq "$port: sent while DSR was off" "$(sent_without_dsr $port)" ""
done

# --- Escape, on a terminal (util-linux's script, the keys from a pipe).
guest escape 'mkfifo /tmp/keys; sleep 60 > /tmp/keys & keep=$!
  script -qec "stty rows 25 cols 80; linkchk /1" /dev/null < /tmp/keys > /tmp/screen; s=$?
  kill $keep; exit $s'
end=$((SECONDS + 10))
peeks=0
until guest_run "peek$((++peeks))" "grep -c Receiving /tmp/screen || true" | grep -q '^[1-9]' ||
  [ $SECONDS -ge $end ]; do
  sleep 0.2
done
expect_eq "COM1 lines while running" "$(last_lines com1)" "dtr=1 rts=0"
guest_run key "printf '\033' > /tmp/keys" > /dev/null
expect_eq "exit status after Escape" "$(guest_wait escape 10)" 0
expect_eq "COM1 lines after Escape" "$(last_lines com1)" "dtr=0 rts=0"

# --- The adapter pulled out during a send.
control usb "signal none 0"
keyings=$(keyings usb)
guest lost "linkchk --device /dev/ttyUSB0 --test 1 --test-length 100 /1"
end=$((SECONDS + 10))
until [ "$(keyings usb)" -gt "$keyings" ] || [ $SECONDS -ge $end ]; do sleep 0.02; done
# Into the write: the lead is 494 ms.
sleep 0.7
monitor "device_del adapter"
expect_eq "exit status with the adapter gone" "$(guest_wait lost 10)" 4
message=$(guest_err lost)
echo "adapter pulled out: $message"
[[ "$message" == *"linkchk: "*"/dev/ttyUSB0"*"(device unplugged?)"* ]] ||
  fail "adapter pulled out: message [$message]"
# The adapter's lines went with it: its host end keeps what QEMU last set, so
# they are not read here.
stop_vm
finish
