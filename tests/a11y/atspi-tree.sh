#!/usr/bin/env bash
# The real program as assistive technology sees it: started on a station of
# the station tool under a virtual X server, with a session bus of its own and
# accessibility on, its tree is read over AT-SPI by tests/a11y/walk.py.
#   atspi-tree.sh BIN     (BIN: the program folder, build/bin)
# Exit 77 (skipped) when xvfb-run, dbus-run-session or pyatspi is missing.
set -euo pipefail
bin="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing"; exit 77; }
command -v dbus-run-session >/dev/null || { echo "dbus-run-session is missing"; exit 77; }
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || { echo "python3-pyatspi is missing"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TZ=UTC
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tarnwick Remote" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$bin/tarnwick-station" create "$work/station" --events 50 >/dev/null
printf '[CurrentConnection]\nCurrentIndex=1\n\n[Profiles]\nAccess Mill=%s\n\n[Sounds]\nEnabled=True\n' "$work/station" \
  > "$XDG_CONFIG_HOME/Tarnwick Remote/settings.ini"

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
exec xvfb-run -a -s "-screen 0 1600x1000x24 -dpi 96" \
  dbus-run-session -- /usr/bin/python3 "$here/walk.py" "$bin/tarnwick-remote" "$work/program.log"
