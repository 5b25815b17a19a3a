#!/usr/bin/env bash
# The sqlite3 shell reading N new events (default 3,000) with their code
# groups and descriptions, as a tick reads them, and writing them out as text
# lines: the reference for BM_Flood3000's window_cpu_ms and for the per-event
# cost at small batches (BM_TickPerEventAtBatch). Prints the shell's own
# processor time (user + system) for the statement, best and median of 7,
# in one shell that keeps its connection; then the processor time of the
# shell run once per batch (start, open, statement, exit: what a program
# started for each tick's read costs), mean of 40 runs.
#
#   bench/flood-shell.sh [BUILD_DIR] [N...]
set -euo pipefail
build="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}"
shift || true
counts=("$@")
if [ ${#counts[@]} -eq 0 ]; then counts=(3000); fi
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
"$build/bin/tarnwick-station" create "$dir" --events 15000 >/dev/null
for n in "${counts[@]}"; do
  q="select bve.BVEventID, bve.RackID, bve.CardID, bve.EventCode, bve.ZoneNumber, bve.EventDate, bve.HundredthSecond,
 bve.SparkCount, ec.EventCodeGroupID, ec.Description from BVEvent bve inner join EventCodes ec on bve.EventCode = ec.EventCodeID
 where BVEventID > $((15000 - n)) order by bveventid asc;"
  script=".timer on
.output $dir/out.txt"
  for _ in 1 2 3 4 5 6 7; do script+=$'\n'"$q"; done
  printf '%s\n' "$script" | sqlite3 "$dir/brandvale.mdb" 2>&1 \
    | awk '/^Run Time/ { printf "%.4f\n", ($6 + $8) * 1000 }' | sort -n \
    | awk -v n="$n" '{ v[++k] = $1 }
      END { printf "sqlite3 shell, %d rows: processor time best %.3f ms, median %.3f ms (%.2f us per row)\n", n, v[1], v[4], v[4] * 1000 / n }'
  # bash's `times` (in this shell, not a subshell): the processor time of
  # its ended children so far
  children_ms() { awk 'NR == 2 { t = 0; for (i = 1; i <= 2; ++i) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } printf "%.3f", t * 1000 }' "$dir/times"; }
  runs=40
  times >"$dir/times"
  before="$(children_ms)"
  for _ in $(seq "$runs"); do sqlite3 "$dir/brandvale.mdb" "$q" >"$dir/out.txt"; done
  times >"$dir/times"
  after="$(children_ms)"
  awk -v n="$n" -v r="$runs" -v a="$before" -v b="$after" \
    'BEGIN { m = (b - a) / r; printf "sqlite3 run per batch, %d rows: processor time %.3f ms (%.2f us per row)\n", n, m, m * 1000 / n }'
done
