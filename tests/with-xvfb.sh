#!/usr/bin/env bash
# Runs a command on a virtual screen of its own. Xvfb picks a free display
# number itself (-displayfd), so tests that run side by side never race for
# one or land on a screen that is going away.
#   tests/with-xvfb.sh WIDTHxHEIGHTxDEPTH [XVFB_OPTION...] -- COMMAND [ARG...]
# Exit 77 (skipped) when Xvfb is missing.
set -uo pipefail
command -v Xvfb >/dev/null || { echo "Xvfb is missing"; exit 77; }
screen="$1"
shift
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  options+=("$1")
  shift
done
shift
dir="$(mktemp -d)"
Xvfb -displayfd 5 -screen 0 "$screen" -nolisten tcp "${options[@]}" 5>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 100); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$dir/display" ]; then
  echo "Xvfb did not start:"
  cat "$dir/xvfb.log"
  exit 1
fi
export DISPLAY=":$(cat "$dir/display")"
"$@"
