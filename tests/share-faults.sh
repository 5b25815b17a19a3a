#!/usr/bin/env bash
# The watch over a file share that fails or hangs, black-box. Station A lies
# on a share (tests/share/flakyfs.py mirrors a folder through FUSE and can be
# made to fail, hang or flap at run time), station B in a local folder; both
# keep recording events, written by the station tool straight into their own
# folders as a station's computer does. Three copies of the real program run
# and watch both, each live-printing its station in use in dot-matrix mode to
# a file of its own:
#
#   copy 1: B in use (offscreen);
#   copy 2: A in use (on an Xvfb display when there is one, so that its window
#           can be closed the way a user closes it);
#   copy 3: A in use (offscreen).
#
# Then, one after another:
#
#   a. A's share fails for 5 s, then hangs for 15 s, then answers again.
#      Copy 1 must go on printing B: its printout may not stand still for
#      more than 2 s (its size is sampled every 100 ms). A copy with A in use
#      shows one box for the outage, copy 1 at most one (the boxes are read
#      from the file that TARN_PROMPT_LOG names).
#   c. Once A has worked for 36 s in a row (so that a's outage is over), A's
#      share fails 1 s in every 3 s for 30 s: one outage, so one box again
#      (not one per failure), and copy 1 keeps printing B.
#      Then every printout is compared with its station's database: every
#      event printed once, in the order of the database.
#   b. A's share hangs while copies 2 and 3 have A in use: copy 3 gets
#      SIGTERM and copy 2's window is closed; each must be gone within 2 s,
#      the closed one with status 0.
#
# During the hang of a, copy 2's title (on the Xvfb display) must name A as
# not answering ("[Mill A: not answering]"), and no longer once the share
# answers again.
#
# Every event the run appends carries a serial number as its spark count
# (100000 and up for A, 200000 and up for B), which the printed line shows.
#
#   tests/share-faults.sh BUILD/bin [--keep]     (--keep leaves the work folder)
#
# It mounts a FUSE file system, so it needs root and /dev/fuse (exit 77
# otherwise), and python3-fusepy and fuse3 (scripts/install-deps.sh).
set -uo pipefail
bin="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
keep=0
[ "${2:-}" = "--keep" ] && keep=1
skip() {
  echo "share-faults: skipped: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "mounting the FUSE share needs root"
[ -c /dev/fuse ] || skip "/dev/fuse is missing"
py=/usr/bin/python3
"$py" -c 'import fusepy' 2>/dev/null || skip "python3-fusepy is not installed (scripts/install-deps.sh)"
command -v sqlite3 >/dev/null || skip "sqlite3 is needed"

work="$(mktemp -d "${TMPDIR:-/tmp}/tarn-share-faults.XXXXXX")"
share="$work/share"
pids=()
fs_pid=""
xvfb_pid=""
failures=0
stall_limit_ms=2000
exit_limit_ms=2000

now_ms() { echo $((${EPOCHREALTIME//[.,]/} / 1000)); }
started=$(now_ms)
say() {
  local t=$(($(now_ms) - started))
  printf '[%3d.%ds] %s\n' $((t / 1000)) $((t % 1000 / 100)) "$*"
}
fail() {
  say "FAULT: $*"
  failures=$((failures + 1))
}
secs() { printf '%d.%d s' $(($1 / 1000)) $(($1 % 1000 / 100)); }

share_mode() {
  echo "$*" >"$work/control.tmp" && mv "$work/control.tmp" "$work/control"
  local _
  for _ in $(seq 100); do
    [ "$(cat "$work/control.applied" 2>/dev/null)" = "$*" ] && return 0
    sleep 0.02
  done
  fail "the share did not switch to \"$*\""
}

cleanup() {
  touch "$work/stop" "$work/stop-monitor"
  [ -n "$fs_pid" ] && share_mode pass >/dev/null 2>&1
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait "${pids[@]}" 2>/dev/null
  if [ -n "$fs_pid" ]; then
    fusermount3 -u -z "$share" 2>/dev/null || umount -l "$share" 2>/dev/null
    kill "$fs_pid" 2>/dev/null
    wait "$fs_pid" 2>/dev/null
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if grep -q " $share " /proc/mounts; then
    echo "the share is still mounted at $share; the work folder is left"
  elif [ "$keep" = 1 ]; then
    echo "work folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TZ=UTC
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/src" "$share"
station_tool="$bin/tarnwick-station"

# ---- stations and the share ------------------------------------------------------------
# A's own folder is $work/src/A (where its station writes); the copies reach
# it through the share, as $share/A.
"$station_tool" create "$work/src/A" --events 20 --customer "Mill A+Share Site" >/dev/null || exit 1
"$station_tool" create "$work/B" --events 20 --customer "Mill B+Local Site" >/dev/null || exit 1
: >"$work/expected-A"
: >"$work/expected-B"
declare -A folder=([A]="$work/src/A" [B]="$work/B") base=([A]=100000 [B]=200000)

"$py" "$here/share/flakyfs.py" "$work/src" "$share" "$work/control" 2>"$work/flakyfs.log" &
fs_pid=$!
for _ in $(seq 100); do [ -e "$work/control.applied" ] && break; sleep 0.1; done
[ -e "$work/control.applied" ] || {
  cat "$work/flakyfs.log"
  echo "share-faults: the share could not be mounted"
  exit 1
}

# The share itself first. It must carry SQLite's locks both ways, or a copy
# could read A's database half-written: a lock taken on one side keeps the
# other side out.
lock_blocks() {
  "$station_tool" lock "$1" >"$work/lock.log" 2>&1 &
  local lock=$! out _
  for _ in $(seq 50); do grep -q locked "$work/lock.log" && break; sleep 0.1; done
  out="$(sqlite3 "$2/brandvale.mdb" ".timeout 0" "SELECT COUNT(*) FROM BVEvent" 2>&1)"
  kill -INT "$lock"
  wait "$lock" 2>/dev/null
  case "$out" in
    *locked*) ;;
    *) fail "the share does not carry locks: $1 locked exclusively, yet $2 answered \"$out\"" ;;
  esac
}
lock_blocks "$work/src/A" "$share/A"
lock_blocks "$share/A" "$work/src/A"
# And it must fail and hang when told: a read fails with an I/O error; a read
# while it hangs waits and then completes once the share answers again.
share_mode fail
out="$(head -c 16 "$share/A/brandvale.mdb" 2>&1)"
[[ "$out" == *"Input/output error"* ]] || fail "the failing share answered a read with \"$out\""
share_mode hang
head -c 15 "$share/A/brandvale.mdb" >"$work/held-read" 2>&1 &
held=$!
sleep 0.5
kill -0 "$held" 2>/dev/null || fail "a read on the hanging share did not wait: \"$(cat "$work/held-read")\""
share_mode pass
wait "$held"
[ "$(cat "$work/held-read")" = "SQLite format 3" ] || fail "a read held by the share did not complete once it answered: \"$(cat "$work/held-read")\""
[ "$failures" = 0 ] || exit 1

# ---- the three copies of the program ---------------------------------------------------
program_folder() {
  local dir="$work/program-$1"
  mkdir -p "$dir"
  ln "$bin/tarnwick-remote" "$dir/" 2>/dev/null || cp "$bin/tarnwick-remote" "$dir/"
  for extra in sounds help; do [ -d "$bin/$extra" ] && ln -s "$bin/$extra" "$dir/$extra"; done
  printf 'Tarnwick Remote\r\nNetwork = 250\r\nMaxPing = 200\r\n' >"$dir/Customer.ini"
}
# Copy $1 with profile $2 in use (1 = A, 2 = B).
settings_file() {
  {
    printf '[Settings]\nDesktopNotifications=False\n\n[Sounds]\nEnabled=False\n\n'
    printf '[LivePrint]\nEnabled=True\n\n[Printer]\nDotMatrix=True\nParallelPort=%s\n\n' "$work/port-$1"
    printf '[CurrentConnection]\nCurrentIndex=%s\n\n[Profiles]\n' "$2"
    printf 'Mill A=%s\nMill B=%s\n' "$share/A" "$work/B"
  } >"$work/settings-$1.ini"
  : >"$work/port-$1"
  : >"$work/boxes-$1.log"
}
declare -A in_use=([1]=B [2]=A [3]=A)
copies=(1 2 3)
program_folder 1
program_folder 2
program_folder 3
settings_file 1 2
settings_file 2 1
settings_file 3 1

display=""
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] && display=":$(cat "$work/display")"
fi
start_copy() {
  local i="$1" platform=offscreen
  [ "$i" = 2 ] && [ -n "$display" ] && platform=xcb
  DISPLAY="$display" QT_QPA_PLATFORM="$platform" TARN_PROMPT_LOG="$work/boxes-$i.log" \
    "$work/program-$i/tarnwick-remote" --settings "$work/settings-$i.ini" >"$work/program-$i.log" 2>&1 &
  pids+=($!)
  eval "program_$i=$!"
}
for i in "${copies[@]}"; do start_copy "$i"; done
program_pid() {
  local p="program_$1"
  echo "${!p}"
}

# ---- the stations record events -------------------------------------------------------
append_one() {
  local s="$1" serial="$2" codes=(05 1C 18 01) zones=(1 2 3 5)
  local code="${codes[$((serial % 4))]}" zone="${zones[$(((serial / 4) % 4))]}"
  if "$station_tool" append "${folder[$s]}" --count 1 --code "$code" --zone "$zone" --sparks "$serial" >/dev/null 2>>"$work/appender-$s.log"; then
    echo "$serial" >>"$work/expected-$s"
  fi
}
appender() {
  local s="$1" serial="${base[$1]}"
  while [ ! -e "$work/stop" ]; do
    serial=$((serial + 1))
    append_one "$s" "$serial"
    sleep 0.3
  done
}
sleep 3
for s in A B; do
  appender "$s" &
  pids+=($!)
done

printed_serials() { grep -ao '[0-9]\+ Sparks' "$work/port-$1" | awk '$1 >= 100000 { print $1 }'; }
db_serials() { sqlite3 -cmd ".timeout 10000" "${folder[$1]}/brandvale.mdb" "SELECT SparkCount FROM BVEvent WHERE SparkCount >= 100000 ORDER BY BVEventID"; }

# Waits until copy $1 has printed every event recorded so far on its station
# (at most $2 seconds); $3 names the moment in a failure.
caught_up() {
  local i="$1" limit="$2" what="$3" s="${in_use[$1]}" snapshot missing n
  snapshot="$(cat "$work/expected-$s")"
  for n in $(seq $((limit * 10))); do
    missing="$(comm -23 <(sort -u <<<"$snapshot") <(printed_serials "$i" | sort -u))"
    if [ -z "$missing" ]; then
      [ "$n" -gt 20 ] && say "  $what: copy $i (station $s in use) caught up after about $((n / 10)) s"
      return 0
    fi
    sleep 0.1
  done
  fail "$what: copy $i (station $s in use) has not printed $(grep -c . <<<"$missing") event(s) within $limit s: $(head -8 <<<"$missing" | tr '\n' ' ')"
  return 1
}
alive() {
  local i p
  for i in "${copies[@]}"; do
    p="$(program_pid "$i")"
    kill -0 "$p" 2>/dev/null || fail "copy $i ended: $(tail -5 "$work/program-$i.log")"
  done
}

# Compares copy $1's printout with its station's database: every event once,
# in the database's order. With $2 = "so far", while the station still
# records, the printout must be the database's first events.
compare_printout() {
  local i="$1" s="${in_use[$1]}" expected got missing doubled
  got="$(printed_serials "$i")"
  expected="$(db_serials "$s")"
  [ "${2:-}" = "so far" ] && expected="$(head -n "$(grep -c . <<<"$got")" <<<"$expected")"
  if [ "$got" = "$expected" ]; then
    say "  copy $i: station $s, $(grep -c . <<<"$expected") events printed once each, in order${2:+, }${2:-}"
    return
  fi
  missing="$(comm -23 <(sort <<<"$expected") <(sort -u <<<"$got") | tr '\n' ' ')"
  doubled="$(sort <<<"$got" | uniq -d | tr '\n' ' ')"
  [ -n "$missing" ] && fail "copy $i (station $s): never printed: $missing"
  [ -n "$doubled" ] && fail "copy $i (station $s): printed more than once: $doubled"
  if [ -z "$missing" ] && [ -z "$doubled" ]; then
    fail "copy $i (station $s): printed out of order (< database, > printed):"
    diff <(echo "$expected") <(echo "$got") | head -12
  fi
}

sleep 2
for i in "${copies[@]}"; do caught_up "$i" 15 "start"; done
alive
# The copies must really read A through the share.
opened_through_share() {
  local fd
  for fd in "/proc/$1/fd/"*; do [ "$(readlink "$fd")" = "$share/A/brandvale.mdb" ] && return 0; done
  return 1
}
for i in 2 3; do
  opened_through_share "$(program_pid "$i")" || fail "copy $i does not hold $share/A/brandvale.mdb open: the share is not in the test"
done

# ---- the printout of copy 1 over time -------------------------------------------------
# Samples the size of copy 1's printout every 100 ms ("ms size" lines).
monitor() {
  while [ ! -e "$work/stop-monitor" ]; do
    echo "$(now_ms) $(stat -c %s "$work/port-1")"
    sleep 0.1
  done >"$work/sizes-$1"
}
start_monitor() {
  rm -f "$work/stop-monitor"
  monitor "$1" &
  monitor_pid=$!
}
stop_monitor() {
  touch "$work/stop-monitor"
  wait "$monitor_pid"
}
# The longest time between $2 and $3 (ms) in which copy 1's printout did not
# grow, as "length start end" (ms).
longest_stall() {
  awk -v from="$2" -v to="$3" '
    $1 < from { size = $2; next }
    $1 > to { exit }
    { if (!started) { started = 1; last = from }
      if ($2 > size) { if ($1 - last > best) { best = $1 - last; bs = last; be = $1 }; last = $1 }
      size = $2 }
    END { if (to - last > best) { best = to - last; bs = last; be = to }; printf "%.0f %.0f %.0f\n", best, bs, be }' "$work/sizes-$1"
}
# Checks that copy 1 printed B all the time from $2 to $3; $4 names the
# share's modes meanwhile as "ms:mode ..." from the earliest.
check_printing() {
  local run="$1" from="$2" to="$3" stall start end step modes=""
  read -r stall start end < <(longest_stall "$run" "$from" "$to")
  for step in $4; do modes+="${modes:+, }${step#*:} at +$(secs $((${step%%:*} - from)))"; done
  if [ "$stall" -gt "$stall_limit_ms" ]; then
    fail "$run: copy 1 (station B in use) printed nothing for $(secs "$stall"), from +$(secs $((start - from))) to +$(secs $((end - from))) (A's share: $modes)"
  else
    say "  $run: copy 1 printed B throughout; its longest pause was $(secs "$stall")"
  fi
}

# Boxes that copy $1 showed from $2 ms on, as lines of the log.
boxes_since() { awk -F'\t' -v from="$2" '$1 >= from' "$work/boxes-$1.log"; }
# Checks the boxes of each copy since the outage of A's share began at $2:
# one for a copy with A in use, at most one for the others.
check_boxes() {
  local run="$1" from="$2" i lines n want
  for i in "${copies[@]}"; do
    lines="$(boxes_since "$i" "$from")"
    n="$(grep -c . <<<"$lines")"
    if [ "${in_use[$i]}" = A ]; then want=1; else want="0 or 1"; fi
    if [ "$n" -gt 1 ] || { [ "$want" = 1 ] && [ "$n" = 0 ]; }; then
      fail "$run: copy $i (station ${in_use[$i]} in use) showed $n box(es) for one outage of A's share (wanted $want):"
    else
      say "  $run: copy $i (station ${in_use[$i]} in use) showed $n box(es)"
    fi
    [ "$n" -gt 0 ] && awk -F'\t' -v from="$from" '{ printf "      +%.1f s %s: %s\n", ($1 - from) / 1000, $2, $5 }' <<<"$lines" | head -12
  done
}

# Copy 2 has a window on the Xvfb display, so its title can be read: while
# A's share hangs it must name A as not answering ($2 = yes), and no longer
# once the share answers ($2 = no).
check_title() {
  local when="$1" want="$2" title
  [ -n "$display" ] || return 0
  title="$(DISPLAY="$display" "$py" "$here/share/xwindow.py" title "$(program_pid 2)" 2>&1)"
  if [ "$want" = yes ] && [[ "$title" != *"[Mill A: not answering"* ]]; then
    fail "$when: copy 2's title does not name A as not answering (\"[Mill A: not answering]\"): \"$title\""
  elif [ "$want" = no ] && [[ "$title" == *"not answering"* ]]; then
    fail "$when: copy 2's title still names a station as not answering: \"$title\""
  else
    say "  $when: copy 2's title is \"$title\""
  fi
}

# ---- a. fails for 5 s, hangs for 15 s, answers again ----------------------------------
say "a. A's share fails for 5 s, then hangs for 15 s, then answers again"
start_monitor a
sleep 3
t_fail=$(now_ms)
share_mode fail
sleep 5
t_hang=$(now_ms)
share_mode hang
sleep 5
check_title "a: 5 s into the hang" yes
sleep 10
t_pass=$(now_ms)
share_mode pass
sleep 3
check_title "a: 3 s after the share answered again" no
stop_monitor
read -r baseline _ < <(longest_stall a $((t_fail - 3000)) "$t_fail")
say "  before the fault copy 1's longest pause was $(secs "$baseline")"
check_printing a "$t_fail" $((t_pass + 3000)) "$t_fail:fail $t_hang:hang $t_pass:pass"
for i in "${copies[@]}"; do caught_up "$i" 15 "after A's share answered again" && compare_printout "$i" "so far"; done
check_boxes a "$t_fail"
alive

# ---- c. flaps: fails 1 s in every 3 s for 30 s -----------------------------------------
# An outage ends only once the station has worked for 30 s in a row; the
# flapping must be an outage of its own, not the end of a's. The 30 s count
# from the copies' first clean step after the share answers, which comes
# a few ticks (on a busy machine a few seconds) after it: 36 s.
say "  waiting until A's share has answered for 36 s"
while [ $(($(now_ms) - t_pass)) -lt 36000 ]; do sleep 0.5; done
say "c. A's share fails 1 s in every 3 s for 30 s"
start_monitor c
t_flap=$(now_ms)
share_mode flap 3000 1000
sleep 30
t_pass=$(now_ms)
share_mode pass
sleep 4
stop_monitor
check_printing c "$t_flap" $((t_pass + 3000)) "$t_flap:flap $t_pass:pass"
for i in "${copies[@]}"; do caught_up "$i" 15 "after the flapping" && compare_printout "$i" "so far"; done
check_boxes c "$t_flap"
alive

say "every printout against its station's database"
touch "$work/stop"
wait "${pids[@]:${#copies[@]}}" 2>/dev/null # the appenders
for i in "${copies[@]}"; do caught_up "$i" 10 "at the end"; done
sleep 1 # a late duplicate would show now
for i in "${copies[@]}"; do compare_printout "$i"; done

# ---- b. the program ends while A's share hangs ----------------------------------------
# Gone: no process left, or only its exited main thread (a zombie) while no
# other thread is left (a thread stuck in the share keeps the process).
gone() {
  local state
  state="$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" || return 0
  [ -z "$state" ] && return 0
  local threads=("/proc/$1/task/"*)
  [ "$state" = Z ] && [ "${#threads[@]}" -le 1 ]
}
# Waits up to $2 ms for copy $1 to end; prints the time it took, or nothing.
time_to_end() {
  local p t0 _
  p="$(program_pid "$1")"
  t0=$(now_ms)
  for _ in $(seq $(($2 / 50))); do
    gone "$p" && {
      echo $(($(now_ms) - t0))
      return
    }
    sleep 0.05
  done
}
say "b. A's share hangs while copies 2 and 3 have A in use; they are ended"
share_mode hang
sleep 4
declare -A ended_after
kill -TERM "$(program_pid 3)"
ended_after[3]="$(time_to_end 3 "$exit_limit_ms")"
how_2="its window was closed"
if [ -n "$display" ]; then
  if DISPLAY="$display" "$py" "$here/share/xwindow.py" close "$(program_pid 2)"; then
    ended_after[2]="$(time_to_end 2 "$exit_limit_ms")"
  else
    ended_after[2]=""
    how_2="its window could not be found to close it"
  fi
else
  say "  no Xvfb: copy 2's window cannot be closed headless; it gets SIGTERM too"
  how_2="it got SIGTERM"
  kill -TERM "$(program_pid 2)"
  ended_after[2]="$(time_to_end 2 "$exit_limit_ms")"
fi
t_pass=$(now_ms)
share_mode pass
for i in 3 2; do
  how="it got SIGTERM"
  [ "$i" = 2 ] && how="$how_2"
  if [ -n "${ended_after[$i]}" ]; then
    say "  copy $i ended $(secs "${ended_after[$i]}") after $how, while A's share hung"
  else
    after="$(time_to_end "$i" 5000)"
    if [ -z "$after" ]; then
      fail "copy $i had not ended $(secs "$exit_limit_ms") after $how while A's share hung, nor 5 s after the share answered again"
      continue
    fi
    fail "copy $i had not ended $(secs "$exit_limit_ms") after $how while A's share hung; it ended $(secs "$after") after the share answered again"
  fi
  # Closed, it must end as a program ends; after SIGTERM, also by the signal.
  wait "$(program_pid "$i")"
  status=$?
  if [ "$status" != 0 ] && { [ "$how" != "it got SIGTERM" ] || [ "$status" != 143 ]; }; then
    fail "copy $i ended with status $status$([ "$status" -gt 128 ] && echo " (signal $((status - 128)))") after $how"
  fi
done

if [ "$failures" != 0 ]; then
  say "$failures fault(s); the end of each copy's log:"
  for i in "${copies[@]}"; do
    echo "--- copy $i"
    tail -8 "$work/program-$i.log"
  done
  echo "--- the share"
  tail -12 "$work/flakyfs.log"
  exit 1
fi
say "B printed throughout, every event once and in order, one box per outage, and the program ends while the share hangs"
