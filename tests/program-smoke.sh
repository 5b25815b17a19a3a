#!/usr/bin/env bash
# Starts the real program headless on a station made by the station tool,
# with a settings store of its own, and checks that it keeps running, met
# the station (this computer's mask table exists) and used no other store.
set -euo pipefail
bin="$1"
work="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TZ=UTC QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tarnwick Remote"
"$bin/tarnwick-station" create "$work/station" --events 200 >/dev/null
printf '[CurrentConnection]\nCurrentIndex=1\n\n[Profiles]\nSmoke Mill=%s\n' "$work/station" \
  > "$XDG_CONFIG_HOME/Tarnwick Remote/settings.ini"

"$bin/tarnwick-remote" >"$work/out.log" 2>&1 &
pid=$!
"$bin/tarnwick-station" append "$work/station" --count 3 --rate 2 >/dev/null
sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the program ended early:"; cat "$work/out.log"; exit 1
fi
masks=$(sqlite3 "$work/station/brandvale.mdb" "select count(*) from sqlite_master where name like 'EventMask_%' and length(name) = 21")
if [ "$masks" != "1" ]; then
  echo "expected this computer's mask table in the station database, found $masks"; exit 1
fi
if [ "$(find "$work" -name settings.ini | wc -l)" != "1" ]; then
  echo "the program wrote a settings store somewhere else"; exit 1
fi
echo "program ran on the station and created its mask table"
