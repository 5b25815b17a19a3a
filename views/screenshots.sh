#!/bin/sh
# Pictures of the configuration windows under a virtual X server, for a look
# at their layout. Usage: views/screenshots.sh [build folder] [output folder]
set -e
build=${1:-build}
out=${2:-/tmp/views}
ninja -C "$build" views_shots
mkdir -p "$out"
QT_QPA_PLATFORM=xcb TZ=UTC xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$build/tests/views_shots" "$out"
