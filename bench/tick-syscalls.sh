#!/usr/bin/env bash
# System calls of one quiet poll tick over six reachable local stations (no
# new events, echo excluded): the tick benchmark run under strace, each tick
# marked by a getppid() call, the calls between two marks counted. Prints
# the median count per tick and the most frequent calls of one tick.
set -euo pipefail
build="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
QT_QPA_PLATFORM=offscreen TARN_BENCH_MARK=1 strace -f -qq -o "$log" \
  "$build/bench/poll_bench" --benchmark_filter='NoNewEvents/1000$' --benchmark_min_time=0.2 >/dev/null
# A call another thread interrupted is two lines ("<unfinished ...>", then
# "<... resumed>"): counted once.
awk '/resumed>/ { next } /getppid\(/ { if (n > 0) print n; n = 0; next } { n++ }' "$log" | sort -n > "$log.counts"
ticks=$(wc -l < "$log.counts")
echo "ticks measured: $ticks, system calls per quiet tick of six stations (median): $(sed -n "$(( (ticks + 1) / 2 ))p" "$log.counts")"
rm -f "$log.counts"
echo "calls of one tick:"
awk '/resumed>/ { next } /getppid\(/ { t++ } t == 20 && !/getppid\(/ { name = $2; sub(/\(.*/, "", name); c[name]++ }
  END { for (x in c) printf "  %s %d\n", x, c[x] }' "$log" | sort -k2 -nr | head -12
