#!/usr/bin/env bash
# System calls of the whole program per quiet poll tick with six stations:
# the real program, offscreen, watching six stations made by the station
# tool on this computer (nothing new is recorded meanwhile), traced by strace
# for a while once it has settled; the traced time over the poll's period
# gives the ticks. Prints the calls per tick (all
# threads, and the window thread alone), the window thread's waits per tick
# (each a wake-up), the most frequent calls, and the figure measured on the
# program before the probe stopped reading the interfaces every tick and
# before its echo socket saw other programs' echoes.
#
#   bench/probe-tick-syscalls.sh [BUILD_DIR] [SECONDS] [PROGRAM]
#
# PROGRAM (default BUILD_DIR/bin/tarnwick-remote) allows running another
# build of the program against the same stations. TARN_PING_BESIDE=N (as
# root) has another program echo 127.0.0.1 N times a second meanwhile, as
# other programs on a busy computer do (the figure before was measured beside
# about 19 such echoes a tick).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
seconds="${2:-20}"
program="${3:-$build/bin/tarnwick-remote}"
before=189

if ! command -v strace >/dev/null; then
  echo "probe-tick-syscalls: skipped: strace is missing"
  exit 0
fi
for tool in "$program" "$build/bin/tarnwick-station"; do
  if [ ! -x "$tool" ]; then
    echo "probe-tick-syscalls: $tool is not built (scripts/build.sh tarnwick-remote tarnwick-station)" >&2
    exit 1
  fi
done

work="$(mktemp -d)"
pid=""
tracer=""
pinger=""
cleanup() {
  if [ -n "$pinger" ]; then kill "$pinger" 2>/dev/null || true; fi
  if [ -n "$tracer" ]; then kill "$tracer" 2>/dev/null || true; fi
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

profiles=""
for i in 1 2 3 4 5 6; do
  "$build/bin/tarnwick-station" create "$work/station$i" --events 1000 >/dev/null
  profiles+="Station $i=$work/station$i"$'\n'
done
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/Tarnwick Remote" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_CONFIG_HOME/Tarnwick Remote" "$XDG_RUNTIME_DIR"
settings="$XDG_CONFIG_HOME/Tarnwick Remote/settings.ini"
printf '[CurrentConnection]\nCurrentIndex=1\n\n[Profiles]\n%s\n[Sounds]\nEnabled=False\n' "$profiles" > "$settings"

QT_QPA_PLATFORM=offscreen "$program" >"$work/program.log" 2>&1 &
pid=$!
# The first ticks open the stations and read their histories.
sleep 5
if ! kill -0 "$pid" 2>/dev/null; then
  echo "probe-tick-syscalls: the program ended at start:" >&2
  cat "$work/program.log" >&2
  exit 1
fi
beside="${TARN_PING_BESIDE:-0}"
if [ "$beside" != 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "probe-tick-syscalls: TARN_PING_BESIDE needs root (a raw ICMP socket); measuring without it"
    beside=0
  else
    python3 - "$beside" <<'PY' &
import os, socket, struct, sys, time
rate = float(sys.argv[1])
s = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
ident = (os.getpid() ^ 0x7777) & 0xFFFF
def checksum(b):
    if len(b) % 2:
        b += b"\0"
    total = sum(struct.unpack("!%dH" % (len(b) // 2), b))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF
seq = 0
while True:
    seq = (seq + 1) & 0xFFFF
    body = struct.pack("!BBHHH", 8, 0, 0, ident, seq) + b"beside"
    s.sendto(body[:2] + struct.pack("!H", checksum(body)) + body[4:], ("127.0.0.1", 0))
    while True:  # its own replies (and everything else) drained
        try:
            s.recv(1500, socket.MSG_DONTWAIT)
        except BlockingIOError:
            break
    time.sleep(1 / rate)
PY
    pinger=$!
  fi
fi
strace -f -qq -ttt -p "$pid" -o "$work/trace" &
tracer=$!
sleep "$seconds"
kill -INT "$tracer"
wait "$tracer" 2>/dev/null || true
tracer=""

# The poll's period from the program folder's Customer.ini (1000 ms when it
# gives none): the ticks in the traced time.
interval="$(sed -n 's/^[[:space:]]*Network[[:space:]]*=[[:space:]]*\([0-9][0-9]*\).*/\1/p' "$(dirname "$program")/Customer.ini" 2>/dev/null | head -1)"
awk -v main="$pid" -v beside="$beside" -v interval="${interval:-1000}" '
  /resumed>|^[0-9]+ +[0-9.]+ +(\+\+\+|---)/ { next }
  {
    t = $2 + 0; if (!first) first = t; last = t
    call = $3; sub(/\(.*/, "", call); calls[call]++; total++
    if ($1 == main) { mainTotal++; if (call ~ /^(poll|ppoll|epoll_wait|epoll_pwait|select|pselect6)$/) waits++ }
  }
  END {
    ticks = (last - first) * 1000 / interval
    if (ticks < 1) { print "probe-tick-syscalls: less than a tick traced"; exit 1 }
    printf "traced %.1f s, %.1f ticks of %d ms, another program echoing %s times a second beside\n", last - first, ticks, interval, beside
    printf "system calls per quiet tick of six stations: %.1f (window thread %.1f, its waits %.1f)\n", total / ticks, mainTotal / ticks, waits / ticks
    print "calls per tick:"
    for (c in calls) printf "  %-16s %.1f\n", c, calls[c] / ticks | "sort -k2 -nr | head -14"
  }' "$work/trace"
echo "before (measured on the program with the probe that read the interfaces every tick and echoed on an unfiltered raw socket): $before"
