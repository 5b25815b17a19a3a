#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (offscreen, UTC).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/build.sh"
build="${TARN_BUILD_DIR:-$here/build}"
export QT_QPA_PLATFORM=offscreen TZ=UTC
# The tests never touch the user's own settings.
export XDG_CONFIG_HOME="$(mktemp -d)" XDG_DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"' EXIT
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300
