#!/usr/bin/env bash
# The real program as assistive technology sees it: started on a station of
# the station tool under a virtual X server, with a session bus of its own and
# accessibility on, its tree is read over AT-SPI by tests/a11y/walk.py.
#   atspi-tree.sh BIN     (BIN: the program folder, build/bin)
# Exit 77 (skipped) when Xvfb, dbus-run-session or pyatspi is missing.
set -euo pipefail
bin="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v Xvfb >/dev/null || { echo "Xvfb is missing"; exit 77; }
command -v dbus-run-session >/dev/null || { echo "dbus-run-session is missing"; exit 77; }
command -v dbus-send >/dev/null || { echo "dbus-send is missing"; exit 77; }
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || { echo "python3-pyatspi is missing"; exit 77; }

work="$(mktemp -d)"
trap '[ -n "${TARN_KEEP_A11Y:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TZ=UTC
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tarnwick Remote" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$bin/tarnwick-station" create "$work/station" --events 50 >/dev/null
printf '[CurrentConnection]\nCurrentIndex=1\n\n[Profiles]\nAccess Mill=%s\n\n[Sounds]\nEnabled=True\n' "$work/station" \
  > "$XDG_CONFIG_HOME/Tarnwick Remote/settings.ini"

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
# The accessibility bus is started before the program: Qt's bridge looks for
# it once, as the program starts, and does not start it itself.
exec bash "$here/../with-xvfb.sh" 1600x1000x24 -dpi 96 -- dbus-run-session -- bash -c '
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null || exit 77
  exec /usr/bin/python3 "$@"' atspi-tree "$here/walk.py" "$bin/tarnwick-remote" "$work/program.log"
