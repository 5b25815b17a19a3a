#!/usr/bin/env bash
# The watch under faults, black-box: three copies of the real program run
# headless, each watching the same three stations A, B and C (made by the
# station tool) with a different one in use, live-printing it in dot-matrix
# mode to a port of its own. While the stations keep recording events, the
# faults come one after another:
#
#   - A's database held locked for a while;
#   - rows with an unknown event code ("EE") and a zone out of range on B;
#   - A's database replaced by a new file with lower numbers, C's overwritten
#     in place by one;
#   - B's database deleted and put back; C's folder renamed and renamed back;
#   - the settings file of the copy watching B damaged during the run (it
#     also starts with lines the program does not understand);
#   - the copy watching C starts with a Customer.ini value that is not a
#     number, the copy watching B without B's database (it comes later);
#   - the port of the copy watching A is a pipe that nobody reads for a while.
#
# During each fault the copies whose station is not in fault must go on
# printing; afterwards every copy must catch up. At the end each printout is
# compared with its station's databases (the replaced files included): every
# event printed once, in the order of the database.
#
# Every event the run appends carries a serial number as its spark count
# (100000 and up), which the printed line shows.
#
#   tests/fault-matrix.sh BUILD/bin [--keep]     (--keep leaves the work folder)
#
# Shares that answer with I/O errors or hang are tests/share-faults.sh's.
set -uo pipefail
bin="$(cd "$1" && pwd)"
keep=0
[ "${2:-}" = "--keep" ] && keep=1
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed"; exit 77; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tarn-fault-matrix.XXXXXX")"
pids=()
failures=0
cleanup() {
  touch "$work/stop"
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  # A reader blocked on the pipe ends when a writer opens it.
  [ -p "$work/port-1" ] && { exec 9<>"$work/port-1"; exec 9>&-; } 2>/dev/null
  wait 2>/dev/null
  if [ "$keep" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TZ=UTC QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work/versions"
station_tool="$bin/tarnwick-station"
started=$(date +%s)

say() { printf '[%3ds] %s\n' "$(($(date +%s) - started))" "$*"; }
fail() { say "FAULT: $*"; failures=$((failures + 1)); }

# ---- stations ---------------------------------------------------------------------
letters=(A B C)
declare -A base=([A]=100000 [B]=200000 [C]=300000)
for s in "${letters[@]}"; do
  "$station_tool" create "$work/$s" --events 20 --customer "Mill $s+Test Site" >/dev/null || exit 1
  : >"$work/expected-$s"
done

# Appends the next event of station $1 with the serial $2 (code and zone in
# turn); records the serial once the station has it.
append_one() {
  local s="$1" serial="$2" codes=(05 1C 18 01) zones=(1 2 3 5)
  local code="${codes[$((serial % 4))]}" zone="${zones[$(((serial / 4) % 4))]}"
  if "$station_tool" append "$work/$s" --count 1 --code "$code" --zone "$zone" --sparks "$serial" >/dev/null 2>>"$work/appender-$s.log"; then
    echo "$serial" >>"$work/expected-$s"
  fi
}

# Each station records an event about every 0.3 s until stopped; "pause-S"
# holds it (it answers with "paused-S" when no event is on its way).
appender() {
  local s="$1" serial="${base[$1]}"
  while [ ! -e "$work/stop" ]; do
    if [ -e "$work/pause-$s" ]; then
      touch "$work/paused-$s"
      sleep 0.05
      continue
    fi
    rm -f "$work/paused-$s"
    serial=$((serial + 1))
    append_one "$s" "$serial"
    sleep 0.3
  done
}
pause() {
  touch "$work/pause-$1"
  for _ in $(seq 100); do [ -e "$work/paused-$1" ] && return; sleep 0.1; done
  fail "the appender of $1 did not pause"
}
resume() { rm -f "$work/pause-$1" "$work/paused-$1"; }

# ---- the three copies of the program -----------------------------------------------
# Copy i watches A, B and C with station ${letters[i-1]} in use; its program
# folder (with its Customer.ini) and settings file are its own.
program_folder() {
  local dir="$work/program-$1"
  mkdir -p "$dir"
  ln "$bin/tarnwick-remote" "$dir/" 2>/dev/null || cp "$bin/tarnwick-remote" "$dir/"
  for extra in sounds help; do [ -d "$bin/$extra" ] && ln -s "$bin/$extra" "$dir/$extra"; done
  printf 'Tarnwick Remote\r\nNetwork = %s\r\nMaxPing = 200\r\n' "$2" >"$dir/Customer.ini"
}
settings_file() {
  local i="$1" file="$work/settings-$1.ini"
  {
    printf '[Settings]\nDesktopNotifications=False\n\n[Sounds]\nEnabled=False\n\n'
    printf '[LivePrint]\nEnabled=True\n\n[Printer]\nDotMatrix=True\nParallelPort=%s\n\n' "$work/port-$i"
    printf '[CurrentConnection]\nCurrentIndex=%s\n\n[Profiles]\n' "$i"
    for s in "${letters[@]}"; do printf 'Mill %s=%s\n' "$s" "$work/$s"; done
  } >"$file"
}

program_folder 1 250
program_folder 2 250
program_folder 3 "250ms" # not a number: the default of 1,000 ms is used
for i in 1 2 3; do settings_file "$i"; done
# Copy 2 starts with lines it does not understand: comments, a stray line and
# a byte that is not UTF-8.
{ printf '; kept by the operator\n'; printf 'this line means nothing\n'; printf '; caf\xe9\n'; cat "$work/settings-2.ini"; } >"$work/settings-2.tmp"
mv "$work/settings-2.tmp" "$work/settings-2.ini"

# Ports: copies 2 and 3 print to plain files; copy 1 to a pipe read into a file.
: >"$work/port-2"
: >"$work/port-3"
mkfifo "$work/port-1"
: >"$work/printed-1"
reader() {
  while [ ! -e "$work/stop" ]; do
    if [ -e "$work/pause-reader" ]; then
      touch "$work/paused-reader"
      sleep 0.05
      continue
    fi
    rm -f "$work/paused-reader"
    cat "$work/port-1" >>"$work/printed-1"
  done
}
reader &
pids+=($!)

# B's database is away when the copies start: copy 2 must start watching
# all the same and open it once it is there.
mv "$work/B/brandvale.mdb" "$work/B-start.mdb"
for i in 1 2 3; do
  "$work/program-$i/tarnwick-remote" --settings "$work/settings-$i.ini" >"$work/program-$i.log" 2>&1 &
  pids+=($!)
  eval "program_$i=$!"
  sleep 0.5
done
sleep 2
mv "$work/B-start.mdb" "$work/B/brandvale.mdb"
sleep 1
for s in "${letters[@]}"; do
  appender "$s" &
  pids+=($!)
done

printout() { if [ "$1" = 1 ]; then echo "$work/printed-1"; else echo "$work/port-$1"; fi; }
# The serials printed by copy $1, in the order printed.
printed_serials() { grep -ao '[0-9]\+ Sparks' "$(printout "$1")" | awk '$1 >= 100000 { print $1 }'; }
station_of() { echo "${letters[$(($1 - 1))]}"; }

# Waits until copy $1 has printed every event recorded on its station so far
# (at most $2 seconds); $3 names the moment in a failure.
caught_up() {
  local i="$1" limit="$2" what="$3" s snapshot missing
  s="$(station_of "$i")"
  snapshot="$(cat "$work/expected-$s")"
  local t0=$SECONDS n
  for n in $(seq $((limit * 10))); do
    missing="$(comm -23 <(sort -u <<<"$snapshot") <(printed_serials "$i" | sort -u) | grep -c . || true)"
    if [ "$missing" = 0 ]; then
      [ "$n" -gt 20 ] && say "  $what: copy $i caught up after about $((n / 10)) s"
      return 0
    fi
    sleep 0.1
  done
  fail "$what: copy $i (station $s) has not printed $missing event(s) within $limit s"
  return 1
}
all_caught_up() { for i in 1 2 3; do caught_up "$i" "$1" "$2"; done; }
alive() {
  for i in 1 2 3; do
    local p="program_$i"
    kill -0 "${!p}" 2>/dev/null || fail "copy $i ended: $(tail -5 "$work/program-$i.log")"
  done
}

sleep 2
all_caught_up 10 "start"

# A database replaced by one with lower numbers starts again from its
# maximum when the poll meets it: the station records again only once every
# copy has polled it (copy 3 polls once a second), since events added before
# that cannot be told from the file's own.
settle() { sleep 3; }

# ---- the faults, one after another ---------------------------------------------------
say "A's database held locked for 6 s"
"$station_tool" lock "$work/A" >"$work/lock.log" 2>&1 &
lock=$!
for _ in $(seq 50); do grep -q locked "$work/lock.log" && break; sleep 0.1; done
sleep 3
caught_up 2 4 "A locked"
caught_up 3 4 "A locked"
sleep 1
kill -INT "$lock"; wait "$lock" 2>/dev/null
all_caught_up 10 "after the lock"

say "rows with an unknown code and a zone out of range on B"
pause B
"$station_tool" append "$work/B" --count 1 --code EE --zone 3 --sparks 250001 >/dev/null && echo 250001 >>"$work/expected-B"
sqlite3 "$work/B/brandvale.mdb" "INSERT INTO BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)
  VALUES (0, 1, '05', 500, strftime('%Y-%m-%d %H:%M:%S', 'now'), 0, 250002)" && echo 250002 >>"$work/expected-B"
"$station_tool" append "$work/B" --count 1 --code 01 --zone 2 --sparks 250003 >/dev/null && echo 250003 >>"$work/expected-B"
resume B
all_caught_up 10 "after the bad rows"

say "A's database replaced by a new file with lower numbers"
pause A
caught_up 1 10 "before A's replacement"
cp "$work/A/brandvale.mdb" "$work/versions/A-1.mdb"
"$station_tool" create "$work/newA" --events 5 --customer "Mill A+Test Site" >/dev/null
mv "$work/newA/brandvale.mdb" "$work/A/brandvale.mdb"
settle
resume A
all_caught_up 10 "after A's replacement"

say "C's database overwritten in place by one with lower numbers"
pause C
caught_up 3 10 "before C is overwritten"
cp "$work/C/brandvale.mdb" "$work/versions/C-1.mdb"
"$station_tool" create "$work/newC" --events 5 --customer "Mill C+Test Site" >/dev/null
cat "$work/newC/brandvale.mdb" >"$work/C/brandvale.mdb"
settle
resume C
all_caught_up 10 "after C was overwritten"

say "B's database deleted for 5 s, then put back"
pause B
caught_up 2 10 "before B's deletion"
mv "$work/B/brandvale.mdb" "$work/B-aside.mdb"
sleep 3
caught_up 1 5 "B deleted"
caught_up 3 5 "B deleted"
sleep 2
mv "$work/B-aside.mdb" "$work/B/brandvale.mdb"
resume B
all_caught_up 15 "after B came back"

say "C's folder renamed for 5 s, then renamed back"
pause C
caught_up 3 10 "before C's folder was renamed"
mv "$work/C" "$work/C-renamed"
sleep 3
caught_up 1 5 "C's folder renamed"
caught_up 2 5 "C's folder renamed"
sleep 2
mv "$work/C-renamed" "$work/C"
resume C
all_caught_up 15 "after C's folder came back"

say "the settings file of copy 2 damaged during the run"
head -c 200 /dev/urandom | tr -d '\n\r[]=' >>"$work/settings-2.ini"
printf '\n[Profiles\nno equals sign here\n' >>"$work/settings-2.ini"
sleep 2
all_caught_up 10 "after the settings file was damaged"

say "the pipe of copy 1 has no reader for 5 s"
touch "$work/pause-reader"
for _ in $(seq 100); do [ -e "$work/paused-reader" ] && break; sleep 0.1; done
sleep 3
caught_up 2 5 "copy 1's port without a reader"
caught_up 3 5 "copy 1's port without a reader"
sleep 2
rm -f "$work/pause-reader"
all_caught_up 15 "after the pipe was read again"

# ---- the printouts against the databases ---------------------------------------------
for s in "${letters[@]}"; do pause "$s"; done
all_caught_up 15 "at the end"
alive
sleep 1 # a late duplicate would show now

db_serials() { sqlite3 "$1" "SELECT SparkCount FROM BVEvent WHERE SparkCount >= 100000 ORDER BY BVEventID"; }
for i in 1 2 3; do
  s="$(station_of "$i")"
  expected="$( { [ -e "$work/versions/$s-1.mdb" ] && db_serials "$work/versions/$s-1.mdb"; db_serials "$work/$s/brandvale.mdb"; } )"
  got="$(printed_serials "$i")"
  if [ "$got" != "$expected" ]; then
    fail "copy $i: the printout of station $s differs from its databases (< database, > printed):"
    diff <(echo "$expected") <(echo "$got") | head -20
  else
    say "copy $i: station $s, $(grep -c . <<<"$expected") events printed once each, in order"
  fi
  dups="$(sort <<<"$got" | uniq -d | head -5)"
  [ -n "$dups" ] && fail "copy $i printed twice: $dups"
done

if [ "$failures" != 0 ]; then
  say "$failures fault(s); logs:"
  for i in 1 2 3; do echo "--- copy $i"; tail -20 "$work/program-$i.log"; done
  exit 1
fi
say "every event printed once, in order; no station silenced by another's fault"
