#!/usr/bin/env bash
# Prints the history figures beside the sqlite3 shell on the same files:
# GetEventList of a 1,000,000-event station (time, bytes held per row), the
# backup of it beside `sqlite3 -csv` of the same rows, and a 100,000-row
# report saved as text and exported to a workbook beside the shell reading
# the same rows. Stations are made once under the work folder.
# Usage: bench/history/compare.sh [build-dir] [work-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
work="${2:-${TMPDIR:-/tmp}/tarnwick-history-bench}"
bench="$build/bench/history_bench"
station="$build/bin/tarnwick-station"
[ -x "$bench" ] && [ -x "$station" ] || { echo "history_bench or tarnwick-station not built under $build" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 not installed" >&2; exit 1; }
mkdir -p "$work/out"
[ -f "$work/s1m/brandvale.mdb" ] || "$station" create "$work/s1m" --events 1000000 >/dev/null
[ -f "$work/s100k/brandvale.mdb" ] || "$station" create "$work/s100k" --events 100000 >/dev/null

list_sql="select bve.BVEventID, bve.RackID, bve.CardID, bve.EventCode, bve.ZoneNumber, bve.EventDate, bve.HundredthSecond, bve.SparkCount, ec.EventCodeGroupID from BVEvent bve  inner join EventCodes ec on bve.EventCode = ec.EventCodeID collate nocase  order by bve.BVEventID asc"

# Best of three runs of a shell command, in seconds.
best() {
  python3 - "$@" <<'PY'
import subprocess, sys, time
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    subprocess.run(sys.argv[1], shell=True, check=True)
    best = min(best, time.perf_counter() - t)
print(f"{best:.3f}")
PY
}

declare -A f
while read -r k v; do f[$k]=$v; done < <("$bench" list "$work/s1m"; "$bench" backup "$work/s1m" "$work/out"; "$bench" report "$work/s100k" "$work/out")
report_sql="$("$bench" sql-report "$work/s100k")"
shell_list=$(best "sqlite3 '$work/s1m/brandvale.mdb' \"$list_sql\" > /dev/null")
shell_csv=$(best "sqlite3 -csv '$work/s1m/brandvale.mdb' \"$list_sql\" > '$work/out/events.csv'")
shell_report=$(best "sqlite3 '$work/s100k/brandvale.mdb' \"$report_sql\" > /dev/null")
csv_bytes=$(stat -c %s "$work/out/events.csv")

python3 - "${f[eventlist_seconds]}" "${f[eventlist_rows]}" "${f[eventlist_bytes_per_row]}" "$shell_list" \
  "${f[backup_seconds]}" "${f[backup_write_seconds]}" "${f[backup_rows]}" "${f[backup_bytes]}" "${f[backup_progress_calls]}" "$shell_csv" "$csv_bytes" \
  "${f[report_rows]}" "${f[report_load_seconds]}" "${f[report_text_seconds]}" "${f[report_workbook_seconds]}" "$shell_report" <<'PY'
import sys
a = [float(x) for x in sys.argv[1:]]
(ls, lrows, lbytes, shl, bs, bw, brows, bbytes, bcalls, shcsv, csvbytes, rrows, rload, rtext, rbook, shr) = a
print(f"{'what':<44}{'ours':>12}{'sqlite3 shell':>16}{'ratio':>10}   target")
print(f"{'GetEventList, %d rows (s)' % lrows:<44}{ls:>12.2f}{shl:>16.2f}{ls / shl:>10.2f}   <= 2x the shell")
print(f"{'  bytes held per loaded row':<44}{lbytes:>12.1f}{'':>16}{'':>10}   <= 64")
print(f"{'Backup, %d events (s, load + write)' % brows:<44}{bs:>12.2f}{shcsv:>16.2f}{bs / shcsv:>10.2f}   <= 2x sqlite3 -csv")
print(f"{'  rows/s':<44}{brows / bs:>12,.0f}{brows / shcsv:>16,.0f}{(brows / bs) / (brows / shcsv):>10.2f}   >= 0.5 of its throughput")
print(f"{'  file MB / progress calls':<44}{bbytes / 1e6:>12.1f}{csvbytes / 1e6:>16.1f}{'':>10}   calls: {bcalls:.0f}")
print(f"{'Report load, %d rows (s)' % rrows:<44}{rload:>12.2f}{shr:>16.2f}{rload / shr:>10.2f}")
print(f"{'  save as text (s)':<44}{rtext:>12.2f}{shr:>16.2f}{rtext / shr:>10.2f}")
print(f"{'  export to workbook (s)':<44}{rbook:>12.2f}{shr:>16.2f}{rbook / shr:>10.2f}")
PY
