#!/usr/bin/env bash
# Opens every window (and the main window with six profiles at its smallest
# size) under a virtual X server (Xvfb) at a scale factor of 1
# and of 2, checks that nothing is cut off or blurred (build/tests/hidpi_tests)
# and keeps a picture of each window in build/screenshots/scale1 and scale2.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARN_BUILD_DIR:-$here/build}"
bash "$here/scripts/build.sh" hidpi_tests >/dev/null
export TZ=UTC XDG_CONFIG_HOME="$(mktemp -d)" XDG_DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"' EXIT
status=0
for scale in 1 2; do
  out="$build/screenshots/scale$scale"
  rm -rf "$out"
  echo "== scale $scale"
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale TARN_SCREENSHOT_DIR="$out" \
    xvfb-run -a -s "-screen 0 2560x1600x24" "$build/tests/hidpi_tests" --gtest_brief=1 || status=1
  echo "pictures: $out ($(ls "$out" 2>/dev/null | wc -l) windows)"
done
exit "$status"
