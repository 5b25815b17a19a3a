#!/usr/bin/env bash
# Start-up with six stations of 1,000,000 events each: the real program,
# offscreen, from launch to the first paint of its main window
# (TARN_REPORT_FIRST_PAINT), beside six sqlite3 shells one after the other
# each asking its station for the highest event number (what the first
# reads of a start-up need at the least). The stations are made once with
# the station tool and kept under BUILD_DIR/bench-stations/.
#
#   bench/startup-six.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
runs="${2:-5}"
program="$build/bin/tarnwick-remote"
station="$build/bin/tarnwick-station"
for tool in "$program" "$station"; do
  [ -x "$tool" ] || { echo "startup-six: $tool is not built" >&2; exit 1; }
done
command -v sqlite3 >/dev/null || { echo "startup-six: sqlite3 is not installed" >&2; exit 1; }

cache="$build/bench-stations"
mkdir -p "$cache"
for i in 1 2 3 4 5 6; do
  [ -f "$cache/station$i/brandvale.mdb" ] || "$station" create "$cache/station$i" --events 1000000 >/dev/null
done

work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
profiles=""
for i in 1 2 3 4 5 6; do profiles+="Station $i=$cache/station$i"$'\n'; done
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/Tarnwick Remote" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_CONFIG_HOME/Tarnwick Remote" "$XDG_RUNTIME_DIR"
printf '[CurrentConnection]\nCurrentIndex=1\n\n[Profiles]\n%s\n[Sounds]\nEnabled=False\n' "$profiles" \
  > "$XDG_CONFIG_HOME/Tarnwick Remote/settings.ini"

now_ms() { date +%s%3N; }
# The files read once before the first run, as the runs after it find them.
cat "$cache"/station*/brandvale.mdb > /dev/null

# Launch to first paint in ms, `runs` times, with the settings file given
# (and another program than ours as the second argument).
first_paints() {
  local settings="$1" run="${2:-$program}" out=()
  cp "$settings" "$XDG_CONFIG_HOME/Tarnwick Remote/settings.ini"
  for _ in $(seq "$runs"); do
    log="$work/program.log"
    start=$(now_ms)
    TARN_REPORT_FIRST_PAINT=1 QT_QPA_PLATFORM=offscreen "$run" > "$log" 2>&1 &
    pid=$!
    painted=""
    for _ in $(seq 1000); do
      painted="$(sed -n 's/^first paint: \([0-9]*\)$/\1/p' "$log" | head -1)"
      [ -n "$painted" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.01
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    [ -n "$painted" ] || { echo "startup-six: no first paint within 10 s" >&2; cat "$log" >&2; exit 1; }
    out+=($((painted - start)))
  done
  echo "${out[*]}"
}
cp "$XDG_CONFIG_HOME/Tarnwick Remote/settings.ini" "$work/six.ini"
printf '[Sounds]\nEnabled=False\n' > "$work/none.ini"
read -r -a ours < <(first_paints "$work/six.ini")
# The floor: the same program with no station at all (loading, toolkit, fonts).
read -r -a bare < <(first_paints "$work/none.ini")
# The toolkit's floor: a bare main window with a menu, tool bar, status bar and list.
floor=()
if [ -x "$build/bench/first_window_bench" ]; then
  read -r -a floor < <(first_paints "$work/none.ini" "$build/bench/first_window_bench")
fi

shell=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  for i in 1 2 3 4 5 6; do
    sqlite3 "$cache/station$i/brandvale.mdb" "SELECT MAX(BVEventID) FROM BVEvent" > /dev/null
  done
  shell+=($(( ($(date +%s%N) - start) / 1000000 )))
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "launch to the main window's first paint, six stations of 1,000,000 events: ${ours[*]} ms (median $(median "${ours[@]}") ms)"
echo "the same program with no station (its own start): ${bare[*]} ms (median $(median "${bare[@]}") ms)"
if [ ${#floor[@]} -gt 0 ]; then
  echo "a bare main window of the toolkit (bench/FirstWindow.cpp): ${floor[*]} ms (median $(median "${floor[@]}") ms)"
fi
echo "six sqlite3 shells one after the other, SELECT MAX(BVEventID): ${shell[*]} ms (median $(median "${shell[@]}") ms)"
