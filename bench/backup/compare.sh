#!/usr/bin/env bash
# The event backup of a 1,000,000-event station as the operator runs it
# (backup window's Backup: event list, progress window, file) beside
# `sqlite3 -csv` writing the same rows (the event list's query) to a file.
# The station is made once under the work folder.
# Usage: bench/backup/compare.sh [build-dir] [work-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
work="${2:-${TMPDIR:-/tmp}/tarnwick-history-bench}"
bench="$build/bench/backup_bench"
station="$build/bin/tarnwick-station"
[ -x "$bench" ] && [ -x "$station" ] || { echo "backup_bench or tarnwick-station not built under $build" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 not installed" >&2; exit 1; }
mkdir -p "$work/out"
[ -f "$work/s1m/brandvale.mdb" ] || "$station" create "$work/s1m" --events 1000000 >/dev/null

list_sql="select bve.BVEventID, bve.RackID, bve.CardID, bve.EventCode, bve.ZoneNumber, bve.EventDate, bve.HundredthSecond, bve.SparkCount, ec.EventCodeGroupID from BVEvent bve  inner join EventCodes ec on bve.EventCode = ec.EventCodeID collate nocase  order by bve.BVEventID asc"

declare -A f
while read -r k v; do f[$k]=$v; done < <(QT_QPA_PLATFORM=offscreen "$bench" "$work/s1m" "$work/out")
read -r shell_csv shell_cpu < <(python3 - "sqlite3 -csv '$work/s1m/brandvale.mdb' \"$list_sql\" > '$work/out/events.csv'" <<'PY'
import resource, subprocess, sys, time
best, best_cpu = 1e9, 1e9
for _ in range(3):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    subprocess.run(sys.argv[1], shell=True, check=True)
    best = min(best, time.perf_counter() - t)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    best_cpu = min(best_cpu, after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
print(f"{best:.3f} {best_cpu:.3f}")
PY
)
csv_bytes=$(stat -c %s "$work/out/events.csv")
python3 - "${f[window_backup_seconds]}" "${f[window_backup_cpu_seconds]}" "$shell_cpu" "${f[window_backup_rows]}" "${f[window_backup_bytes]}" "${f[window_backup_updates]}" \
  "${f[window_backup_longest_gap_ms]}" "${f[window_backup_longest_writing_gap_ms]}" "$shell_csv" "$csv_bytes" <<'PY'
import sys
s, cpu, shcpu, rows, size, updates, gap, wgap, csv, csvbytes = (float(x) for x in sys.argv[1:])
print(f"{'what':<46}{'backup':>12}{'sqlite3 -csv':>14}{'ratio':>8}   target")
print(f"{'%d events, seconds (best of 3)' % rows:<46}{s:>12.2f}{csv:>14.2f}{s / csv:>8.2f}")
print(f"{'  processor seconds (best of 3)':<46}{cpu:>12.2f}{shcpu:>14.2f}{cpu / shcpu:>8.2f}")
print(f"{'  rows per processor second':<46}{rows / cpu:>12,.0f}{rows / shcpu:>14,.0f}{shcpu / cpu:>8.2f}   >= 0.5 of the shell's")
print(f"{'  rows/s (wall)':<46}{rows / s:>12,.0f}{rows / csv:>14,.0f}{csv / s:>8.2f}   >= 0.5 of the shell's")
print(f"{'  file MB':<46}{size / 1e6:>12.1f}{csvbytes / 1e6:>14.1f}")
print(f"{'  updates of the progress window':<46}{updates:>12.0f}")
print(f"{'  longest wait of the window while writing (ms)':<46}{wgap:>12.0f}")
print(f"{'  longest wait of the window, list load included (ms)':<46}{gap:>12.0f}")
PY
