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
# The logs and documents are written in the guest's own file system, as a
# user's would be, and copied out at the end.
guest com2 "linkchk --answer echo --no-screen --log /tmp/com2.log /2; s=\$?; cp /tmp/com2.log /share/; exit \$s"
sleep 1
count=${VM_LINK_MESSAGES:-50}
for port in com1 usb; do
  device=
  [ $port = usb ] && device="--device /dev/ttyUSB0"
  guest "$port" "linkchk $device --test $count --test-gap 0.2 --json /tmp/$port.json \
    --log /tmp/$port.log /1; s=\$?; cp /tmp/$port.json /tmp/$port.log /share/; exit \$s"
done
for port in com1 usb; do
  expect_eq "$port: exit status of the link test" "$(guest_wait $port 400)" 0
done
# The echo station goes on resending its last echo, which nobody acknowledges any
# more: it is stopped once its lines have been quiet for a while, not in a send.
end=$((SECONDS + 20))
while [ $SECONDS -lt $end ]; do
  edges=$(grep -c '^edge ' "$E2E_TMP/com2.log")
  sleep 1.5
  [ "$(grep -c '^edge ' "$E2E_TMP/com2.log")" = "$edges" ] && [ "$(last_lines com2)" = "dtr=1 rts=0" ] &&
    break
done
guest_run stop "kill \$(pidof linkchk)" > /dev/null
kill "$far"
expect_eq "com2: exit status of the echo" "$(guest_wait com2)" 0
# The near end's JSON, and the report of each end's log: the same run.
"$BIN" report "$SHARE/com2.log" --json > "$E2E_TMP/com2.report.json"
"$BIN" report "$E2E_TMP/far.log" --json > "$E2E_TMP/far.report.json"
for port in com1 usb; do
  grep "^Verdict" "$SHARE/cmd/$port.out"
  "$BIN" report "$SHARE/$port.log" --json > "$E2E_TMP/$port.report.json"
  far=com2
  [ $port = usb ] && far=far
  python3 - "$E2E_TMP" "$port" "$far" "$count" << 'PY' || fail "$port: the JSON and the reports disagree"
import json, sys
tmp, near, far, n = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def one(path):
    v = json.load(open(path))
    return v[-1] if isinstance(v, list) else v
run = one(f"{tmp}/share/{near}.json")
report = one(f"{tmp}/{near}.report.json")
far_report = one(f"{tmp}/{far}.report.json")
assert run["verdict"]["acknowledged"] == n and run["verdict"]["timed_out"] == 0, run["verdict"]
assert report["verdict"] == run["verdict"], (report["verdict"], run["verdict"])
for key in ("acknowledged", "timed_out", "first_sends", "retries", "resends", "shown", "bad_check"):
    assert report["figures"][key] == run["figures"][key], key
f = far_report["figures"]
# The far end showed every message once (a resend it heard again is a repeat,
# not shown) and echoed each.
assert f["shown"] == n and f["bad_check"] == 0, f
assert f["first_sends"] == n and f["timed_out"] == 0, f
PY
done
stop_vm
for name in com1 com2 usb; do
  spread "$name"
  expect_keying "$name" "$count"
  off_time "$name"
  expect_eq "$name: sent while DSR was off" "$(sent_without_dsr "$name")" ""
done
finish
