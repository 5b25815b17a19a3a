#!/usr/bin/env bash
# Runs a command (a test program) under a virtual X server with a session bus
# of its own on which the accessibility bus is started first: Qt's bridge
# waits for that bus to appear but does not start it.
#   with-a11y-bus.sh COMMAND [ARGS...]
# Exit 77 (skipped) when Xvfb, dbus-run-session, dbus-send or at-spi2-core is missing.
set -uo pipefail
command -v Xvfb >/dev/null || { echo "Xvfb is missing"; exit 77; }
command -v dbus-run-session >/dev/null || { echo "dbus-run-session is missing"; exit 77; }
command -v dbus-send >/dev/null || { echo "dbus-send is missing"; exit 77; }
[ -e /usr/share/dbus-1/services/org.a11y.Bus.service ] || { echo "at-spi2-core is missing"; exit 77; }
run="$(mktemp -d)"
trap 'rm -rf "$run"' EXIT
export XDG_RUNTIME_DIR="$run" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
bash "$(dirname "${BASH_SOURCE[0]}")/../with-xvfb.sh" 1600x1000x24 -dpi 96 -- dbus-run-session -- bash -c '
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null || exit 77
  exec "$@"' with-a11y-bus "$@"
