#!/usr/bin/env bash
# A link test across the guest's real drivers: COM1 (8250, `/1` without --device)
# against COM2 on one channel, and the USB adapter (ftdi_sio, --device
# /dev/ttyUSB0) against a simulated station on another, both at once: nothing
# lost, the JSON and `linkchk report` of both logs agreeing, and the keying of
# every send on the modem lines.
source "$(dirname "$0")/lib.sh"

boot_vm link link usb || finish
"$BIN" --sim --channel usb --answer echo --no-screen --log "$E2E_TMP/far.log" /1 \
  2> "$E2E_TMP/far.err" &
far=$!
guest com2 "linkchk --answer echo --no-screen --log /share/com2.log /2"
sleep 1
count=${VM_LINK_MESSAGES:-50}
for port in com1 usb; do
  device=
  [ $port = usb ] && device="--device /dev/ttyUSB0"
  guest "$port" "linkchk $device --test $count --test-gap 0.2 --json /share/$port.json \
    --log /share/$port.log /1"
done
for port in com1 usb; do
  expect_eq "$port: exit status of the link test" "$(guest_wait $port 400)" 0
done
guest_run stop "kill \$(pidof linkchk)" > /dev/null
kill "$far"
expect_eq "com2: exit status of the echo" "$(guest_wait com2)" 0
for port in com1 usb; do
  grep "^Verdict" "$SHARE/cmd/$port.out"
  python3 - "$SHARE/$port.json" "$count" << 'PY' || fail "$port: the JSON says otherwise"
import json, sys
v = json.load(open(sys.argv[1]))
n = int(sys.argv[2])
fig = v["verdict"]
assert fig["acknowledged"] == n and fig["timed_out"] == 0, fig
PY
done
stop_vm
for name in com1 com2 usb; do spread "$name"; done
finish
