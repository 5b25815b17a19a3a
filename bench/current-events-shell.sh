#!/usr/bin/env bash
# The sqlite3 shell reading the 1,000 newest events with their code groups and
# descriptions, on a station of 11,000 events made by the station tool: the
# reference for BM_GetCurrentEvents1000New. Prints the shell's own timings.
set -euo pipefail
build="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
"$build/bin/tarnwick-station" create "$dir" --events 11000 >/dev/null
q="select bve.BVEventID, bve.RackID, bve.CardID, bve.EventCode, bve.ZoneNumber, bve.EventDate, bve.HundredthSecond,
 bve.SparkCount, ec.EventCodeGroupID, ec.Description from BVEvent bve inner join EventCodes ec on bve.EventCode = ec.EventCodeID
 where BVEventID > 10000 order by bveventid asc;"
printf '.timer on\n.output /dev/null\n%s\n%s\n%s\n%s\n%s\n' "$q" "$q" "$q" "$q" "$q" | sqlite3 "$dir/brandvale.mdb"
