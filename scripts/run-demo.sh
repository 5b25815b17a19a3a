#!/usr/bin/env bash
# Builds Tarnwick Remote and starts it on two demo stations that keep
# recording events, with a settings store of its own (the user's real
# settings are not touched). Without a display it runs under a virtual X
# server, says so, and writes a picture of that screen to build/demo/screen.png
# every 10 seconds.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"
build="${TARN_BUILD_DIR:-$here/build}"
bin="$build/bin"
demo="$build/demo"
mkdir -p "$demo"

# Two stations with a few thousand events of history each.
for name in "Demo Mill" "North Plant"; do
  dir="$demo/$name"
  if [ ! -f "$dir/brandvale.mdb" ]; then
    mkdir -p "$dir"
    "$bin/tarnwick-station" create "$dir" --events 4000 --zones 24
  fi
done

# The demo's own settings store with both profiles, the first in use.
export XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data"
settings="$XDG_CONFIG_HOME/Tarnwick Remote/settings.ini"
if [ ! -f "$settings" ]; then
  mkdir -p "$(dirname "$settings")"
  chmod 700 "$(dirname "$settings")"
  printf '[CurrentConnection]\nCurrentIndex=1\n\n[Profiles]\nDemo Mill=%s\nNorth Plant=%s\n\n[Sounds]\nEnabled=True\n' \
    "$demo/Demo Mill" "$demo/North Plant" > "$settings"
  chmod 600 "$settings"
fi

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT INT TERM

# Keep both stations recording: the one in use every second, the other now and then.
"$bin/tarnwick-station" append "$demo/Demo Mill" --rate 1 >"$demo/append-demo-mill.log" 2>&1 &
pids+=($!)
"$bin/tarnwick-station" append "$demo/North Plant" --rate 0.2 >"$demo/append-north-plant.log" 2>&1 &
pids+=($!)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  display=":${TARN_DEMO_DISPLAY:-97}"
  echo "No display found: running under a virtual X server on $display (Xvfb)."
  Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY="$display"
  sleep 1
  # Nobody sees that screen: a picture of it every 10 seconds shows where
  # the window is and what it shows.
  shot="$demo/screen.png"
  ( while sleep 10; do python3 "$here/scripts/screen-shot.py" "$shot" 2>/dev/null || true; done ) &
  pids+=($!)
  echo "The window is on that virtual screen. A picture of the screen is written every 10 s to:"
  echo "  $shot"
  echo "Open it with any image viewer (it is rewritten in place). Press Ctrl+C here to stop the demo."
fi

echo "Starting Tarnwick Remote on the demo stations in $demo (settings: $settings)."
"$bin/tarnwick-remote"
