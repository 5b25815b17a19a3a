#!/usr/bin/env bash
# Prints the Jet driver's full-scan rate beside mdb-export's on the same
# tables of the real Jet files, and the poll tick figures.
# Usage: bench/jet/compare.sh [build-dir]   (jet_bench must be built there)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
bench="$(find "$build" -name jet_bench -type f -perm -u+x | head -n 1)"
data="$here/../../tests/data/jet"
[ -x "$bench" ] || { echo "jet_bench not found under $build" >&2; exit 1; }
command -v mdb-export >/dev/null || { echo "mdb-export not installed" >&2; exit 1; }

json="$(mktemp)"
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_format=json --benchmark_min_time=0.3 >"$json" 2>/dev/null

python3 - "$json" "$data" <<'PY'
import json, subprocess, sys, time, csv, io
results = json.load(open(sys.argv[1]))["benchmarks"]
data = sys.argv[2]
tables = [("nwind.mdb", "Order Details"), ("nwind.mdb", "Orders"), ("nwind.mdb", "Customers"),
          ("nwind.mdb", "Shippers"), ("DateTestDatabase.mdb", "DateTest")]
scan = {r["label"]: r for r in results if r["name"].startswith("BM_ScanTable")}
print(f"{'table':<16}{'rows':>7}{'driver rows/s':>16}{'mdb-export rows/s':>20}{'mdb-export s/run':>18}")
for f, t in tables:
    runs, rows, start = 20, 0, time.perf_counter()
    for _ in range(runs):
        out = subprocess.run(["mdb-export", f"{data}/{f}", t], capture_output=True, check=True).stdout
        rows = len(list(csv.reader(io.StringIO(out.decode("utf-8", "replace"))))) - 1
    elapsed = (time.perf_counter() - start) / runs
    driver = scan[t]["rows_per_second"] if t in scan else float("nan")
    print(f"{t:<16}{rows:>7}{driver:>16,.0f}{rows / elapsed:>20,.0f}{elapsed:>18.4f}")
print()
print("poll tick on an unchanged file (must not grow with the table):")
print(f"{'table':<16}{'table pages':>12}{'pages read/tick':>17}{'decoded/tick':>14}{'time/tick':>14}")
for r in results:
    if r["name"].startswith("BM_PollTickUnchanged"):
        print(f"{r['label']:<16}{r['table_pages']:>12.0f}{r['pages_read_per_tick']:>17.1f}"
              f"{r['pages_decoded_per_tick']:>14.1f}{r['real_time']:>11.1f} {r['time_unit']}")
PY
