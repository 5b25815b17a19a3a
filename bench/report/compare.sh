#!/usr/bin/env bash
# Prints the report view's figures on a 100,000-event station beside the
# sqlite3 shell reading the same rows (the report's statement). The station
# is made once under the work folder (shared with bench/history/compare.sh).
# Usage: bench/report/compare.sh [build-dir] [work-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
work="${2:-${TMPDIR:-/tmp}/tarnwick-history-bench}"
bench="$build/bench/report_view_bench"
history="$build/bench/history_bench"
station="$build/bin/tarnwick-station"
[ -x "$bench" ] && [ -x "$history" ] && [ -x "$station" ] || { echo "report_view_bench, history_bench or tarnwick-station not built under $build" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 not installed" >&2; exit 1; }
mkdir -p "$work/out"
[ -f "$work/s100k/brandvale.mdb" ] || "$station" create "$work/s100k" --events 100000 >/dev/null

declare -A f
while read -r k v; do f[$k]=$v; done < <("$bench" "$work/s100k" "$work/out")
report_sql="$("$history" sql-report "$work/s100k")"
shell=$(python3 - "$work/s100k/brandvale.mdb" "$report_sql" <<'PY'
import subprocess, sys, time
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    subprocess.run(["sqlite3", sys.argv[1], sys.argv[2]], check=True, stdout=subprocess.DEVNULL)
    best = min(best, time.perf_counter() - t)
print(f"{best:.3f}")
PY
)
python3 - "${f[view_rows]}" "${f[view_query_seconds]}" "${f[view_load_seconds]}" "${f[view_bytes_per_row]}" \
  "${f[view_sort_zone_seconds]}" "${f[view_sort_date_seconds]}" "${f[view_text_seconds]}" "${f[view_workbook_seconds]}" "$shell" <<'PY'
import sys
rows, query, load, bpr, szone, sdate, text, book, shell = (float(x) for x in sys.argv[1:])
print(f"{'what (%d report rows)' % rows:<44}{'ours (s)':>10}{'sqlite3 shell (s)':>19}{'ratio':>8}")
for name, v in (("GetEventReport (the report set)", query), ("load into the view (formatted rows)", load),
                ("sort by Zone", szone), ("sort by Date/Time", sdate),
                ("save as text", text), ("export to a workbook", book)):
    print(f"{name:<44}{v:>10.3f}{shell:>19.3f}{v / shell:>8.2f}")
print(f"{'bytes held per row in the view':<44}{bpr:>10.0f}")
PY
