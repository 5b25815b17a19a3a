#!/usr/bin/env bash
# Installs what is missing and builds everything into build/ (build/bin is
# the program folder).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
build="${TARN_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TARN_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
ninja -C "$build" -j"$(nproc)"
