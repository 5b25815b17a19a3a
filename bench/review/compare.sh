#!/usr/bin/env bash
# The review events window on a 1,000,000-event station beside the sqlite3
# shell running the event list statement on the same file: GetEventList and
# opening the window (ratios), bytes held per event, and paging with the
# station locked (each move under a frame, no box). The station is made
# once under the work folder.
# Usage: bench/review/compare.sh [build-dir] [work-dir] [events]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
work="${2:-${TMPDIR:-/tmp}/tarnwick-review-bench}"
events="${3:-1000000}"
bench="$build/bench/review_bench"
station="$build/bin/tarnwick-station"
[ -x "$bench" ] && [ -x "$station" ] || { echo "review_bench or tarnwick-station not built under $build" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 not installed" >&2; exit 1; }
dir="$work/s$events"
mkdir -p "$work"
[ -f "$dir/brandvale.mdb" ] || "$station" create "$dir" --events "$events" >/dev/null

list_sql="select bve.BVEventID, bve.RackID, bve.CardID, bve.EventCode, bve.ZoneNumber, bve.EventDate, bve.HundredthSecond, bve.SparkCount, ec.EventCodeGroupID from BVEvent bve  inner join EventCodes ec on bve.EventCode = ec.EventCodeID collate nocase  order by bve.BVEventID asc"

# Best wall-clock and best processor time (user + system) of three runs.
shell_best() {
  python3 - "$@" <<'PY'
import os, resource, subprocess, sys, time
wall = cpu = 1e9
for _ in range(3):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    subprocess.run(sys.argv[1], shell=True, check=True)
    wall = min(wall, time.perf_counter() - t)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = min(cpu, after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
print(f"{wall:.4f} {cpu:.4f}")
PY
}

declare -A f
while read -r k v; do f[$k]=$v; done < <(QT_QPA_PLATFORM=offscreen "$bench" "$dir")
read -r shell shell_cpu < <(shell_best "sqlite3 '$dir/brandvale.mdb' \"$list_sql\" > /dev/null")

python3 - "$shell" "$shell_cpu" <<PY
import sys
shell, shell_cpu = float(sys.argv[1]), float(sys.argv[2])
f = {$(for k in "${!f[@]}"; do printf '"%s": %s, ' "$k" "${f[$k]}"; done)}
rows = f["eventlist_rows"]
print(f"{'what':<52}{'ours':>12}{'sqlite3 shell':>16}{'ratio':>9}   target")
print(f"{'GetEventList, %d events (s)' % rows:<52}{f['eventlist_seconds']:>12.3f}{shell:>16.3f}{f['eventlist_seconds'] / shell:>9.2f}   <= 2x the shell")
print(f"{'Review window opened, newest page shown (s)':<52}{f['open_seconds']:>12.3f}{shell:>16.3f}{f['open_seconds'] / shell:>9.2f}   <= 2x the shell")
print(f"{'  processor time: GetEventList (s)':<52}{f['eventlist_cpu_seconds']:>12.3f}{shell_cpu:>16.3f}{f['eventlist_cpu_seconds'] / shell_cpu:>9.2f}")
print(f"{'  processor time: window opened (s)':<52}{f['open_cpu_seconds']:>12.3f}{shell_cpu:>16.3f}{f['open_cpu_seconds'] / shell_cpu:>9.2f}")
print(f"{'  bytes held per event by the window':<52}{f['window_bytes_per_row']:>12.1f}{'':>16}{'':>9}   <= 64")
print(f"{'  (the event list set while loading)':<52}{f['eventlist_set_bytes_per_row']:>12.1f}")
print(f"{'  process memory per event after reopening (RSS)':<52}{f['reopened_rss_bytes_per_row']:>12.1f}{'':>16}{'':>9}   <= 32")
print(f"{'    of it allocated (RssAnon, no library pages)':<52}{f['reopened_anon_bytes_per_row']:>12.1f}{'':>16}{'':>9}   <= 32")
for name, label in [("first", "First Page"), ("last", "Last Page"), ("slider50", "slider released at 50%"),
                    ("pagedown_key", "Page Down / Page Up key"), ("scroll_row", "Down-arrow at the bottom row")]:
    print(f"{'Paging: ' + label:<40}{'median %.2f / worst %.2f ms (worst processor time %.2f ms)' % (f['page_' + name + '_ms'], f['page_' + name + '_worst_ms'], f['page_' + name + '_worst_cpu_ms']):<64}   < 16.7 ms, no query")
print(f"{'  boxes while the station was locked':<52}{f['page_boxes']:>12.0f}{'':>16}{'':>9}   0")
PY
