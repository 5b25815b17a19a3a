#!/usr/bin/env bash
# Builds and runs the benchmarks, printing their figures.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"
build="${TARN_BUILD_DIR:-$here/build}"
export QT_QPA_PLATFORM=offscreen
"$build/bench/poll_bench"
"$build/bench/echo_bench"
# the same with real sockets against addresses that drop echoes (root only; says so otherwise)
bash "$here/bench/echo-netns.sh" "$build"
"$build/bench/live_bench"
# six stations on a memory file system: on disk, a commit per event holds the
# station tool under 200 events/s
TMPDIR=/dev/shm "$build/bench/watch_bench"
# forwarding: six stations through the watch service to mosquitto; latency,
# processor time beside the desktop program, drain after a broker outage
# (TARN_FORWARD_OUTAGE seconds, default 60)
TMPDIR=/dev/shm "$build/bench/forward_bench" "${TARN_FORWARD_SECONDS:-20}" "${TARN_FORWARD_OUTAGE:-60}"
if [ -x "$build/bench/jet_bench" ]; then "$build/bench/jet_bench"; fi
# a tick beside a locked station, and damaged Jet catalogs opened and read
"$build/bench/stall_bench"
bash "$here/bench/current-events-shell.sh" "$build"
# the shell's reading of a flood's rows and of each batch size of BM_TickPerEventAtBatch
bash "$here/bench/flood-shell.sh" "$build" 10 100 1000 3000 10000
# launch to the first paint with six stations of a million events (made once under the build folder)
bash "$here/bench/startup-six.sh" "$build"
if command -v strace >/dev/null; then bash "$here/bench/tick-syscalls.sh" "$build"; fi
# the whole program's calls per quiet tick, the probe's echoes and interface checks included
bash "$here/bench/probe-tick-syscalls.sh" "$build"
if [ -x "$here/bench/jet/compare.sh" ]; then bash "$here/bench/jet/compare.sh" "$build"; fi
bash "$here/bench/history/compare.sh" "$build"
bash "$here/bench/backup/compare.sh" "$build"
bash "$here/bench/review/compare.sh" "$build"
# the station's commits while the program backs up and reviews a million events
mkdir -p "${TMPDIR:-/tmp}/tarnwick-history-bench/out"
"$build/bench/commit_wait_bench" "${TMPDIR:-/tmp}/tarnwick-history-bench/s1m" "${TMPDIR:-/tmp}/tarnwick-history-bench/out"
