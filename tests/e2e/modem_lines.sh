# Helpers for runs on real modem lines: each station's device is one end of a
# socat pty pair with the modem-lines library preloaded, and a virtual KM-450
# on the other end is a station of a simulated channel.
#   usage of a test: TEST linkchk virtual_km450 libmodem_lines.so
VKM=${2:?usage: $0 linkchk virtual_km450 libmodem_lines.so}
PRELOAD=${3:?usage: $0 linkchk virtual_km450 libmodem_lines.so}
BIN=$(realpath "$BIN")

# virtual_station NAME CHANNEL [OPTION VALUE...]: the pty pair and the modem (the
# options its own); the program's device is $E2E_TMP/NAME.dev, the modem's log
# $E2E_TMP/NAME.log.
virtual_station() {
  local name=$1 channel=$2
  shift 2
  pty_pair "$E2E_TMP/$name.dev" "$E2E_TMP/$name.far" || return 1
  "$VKM" --channel "$channel" --station "KM450-$name" --pty "$E2E_TMP/$name.far" \
    --device "$E2E_TMP/$name.dev" --state "$E2E_TMP/$name.lines" --control "$E2E_TMP/$name.ctl" \
    --log "$E2E_TMP/$name.log" --ready "$E2E_TMP/$name.ready" "$@" &
  local end=$((SECONDS + 5))
  while [ ! -e "$E2E_TMP/$name.ready" ]; do
    [ $SECONDS -lt $end ] || { fail "virtual KM-450 $name never got ready"; return 1; }
    sleep 0.05
  done
}

# on_lines NAME: the command that runs linkchk on NAME's modem lines (its
# arguments follow).
on_lines() {
  echo "env LINKCHK_MODEM_LINES=$E2E_TMP/$1.lines LD_PRELOAD=$PRELOAD" \
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 $BIN"
}

# lined_pane NAME PORT [OPTIONS...]: linkchk on NAME's device, standard error to NAME.err.
lined_pane() {
  local name=$1 port=$2
  shift 2
  start_pane "$name" "$(on_lines "$name") --device $E2E_TMP/$name.dev $* $port 2> $E2E_TMP/$name.err"
}

control() { echo "$2" > "$E2E_TMP/$1.ctl"; }

# sends NAME: "lead_ms tail_ms bytes" of every keyed send with bytes, one a line.
sends() {
  awk '/^send / {
    for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    if (v["bytes"] > 0)
      printf "%.2f %.2f %d\n", (v["first"] - v["rts_on"]) / 1e6, (v["rts_off"] - v["last_end"]) / 1e6, v["bytes"]
  }' "$E2E_TMP/$1.log"
}

# pulses NAME: RTS-on intervals without bytes, but for the one that opening the
# port makes (RTS up together with DTR).
pulses() {
  awk '/^send / {
    for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    if (v["bytes"] == 0 && v["opened"] == 0) print
  }' "$E2E_TMP/$1.log"
}

# expect_keying NAME MIN_SENDS: the median lead 494.3 ms and tail 274.6 ms, each
# within KEYING_SPREAD ms (2; over five sends or more); no send's lead or tail
# shorter by more than KEYING_EARLY ms (2) or longer by more than KEYING_LATE ms
# (10: a loaded machine wakes late, never early); no keying without bytes.
KEYING_SPREAD=${KEYING_SPREAD:-2} KEYING_EARLY=${KEYING_EARLY:-2} KEYING_LATE=${KEYING_LATE:-10}
expect_keying() {
  local name=$1 least=$2 count
  count=$(sends "$name" | wc -l)
  [ "$count" -ge "$least" ] || fail "$name: $count keyed sends, want at least $least"
  # 20 ms late and a median within 5 ms in a sanitizer build.
  local bad late=$KEYING_LATE spread=$KEYING_SPREAD early=$KEYING_EARLY
  [ -z "${LINKCHK_E2E_SLOW_BUILD:-}" ] || { late=20; spread=5; }
  bad=$(sends "$name" | awk -v late=$late -v early=$early '$1 < 494.3 - early ||
    $1 > 494.3 + late || $2 < 274.6 - early || $2 > 274.6 + late')
  [ -z "$bad" ] || fail "$name: keying off (lead ms, tail ms, bytes): $bad"
  local median
  for column in 1 2; do
    median=$(sends "$name" | awk -v c=$column '{ print $c }' | sort -n |
      awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }')
    [ -z "$median" ] || [ "$count" -lt 5 ] || awk -v m="$median" -v c=$column \
      -v spread=$spread \
      'BEGIN { want = c == 1 ? 494.3 : 274.6; exit !(m >= want - spread && m <= want + spread) }' ||
      fail "$name: median $([ $column = 1 ] && echo lead || echo tail) $median ms"
  done
  [ -z "$(pulses "$name")" ] || fail "$name: RTS on without a send: $(pulses "$name")"
  sends "$name" | sort -n | awk -v n="$name" '{ l[NR] = $1; t[NR] = $2 }
    END { if (NR) printf "%s: %d sends, lead %.2f-%.2f ms\n", n, NR, l[1], l[NR] }'
  sends "$name" | sort -k2 -n | awk -v n="$name" '{ t[NR] = $2 }
    END { if (NR) printf "%s: tail %.2f-%.2f ms\n", n, t[1], t[NR] }'
}

# last_lines NAME: "dtr=D rts=R" of the last edge.
last_lines() { grep '^edge ' "$E2E_TMP/$1.log" | tail -1 | cut -d' ' -f3-; }

# Waits for the log of NAME to have a line matching PATTERN.
wait_log() {
  local name=$1 pattern=$2 limit=${3:-10}
  local end=$((SECONDS + limit))
  while [ $SECONDS -lt $end ]; do
    grep -qE -- "$pattern" "$E2E_TMP/$name.log" && return 0
    sleep 0.05
  done
  fail "log of $name never had /$pattern/"
  return 1
}
