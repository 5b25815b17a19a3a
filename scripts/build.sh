#!/usr/bin/env bash
# Installs what is missing and builds everything into build/ (build/bin is
# the program folder).
#
#   scripts/build.sh [--sanitize] [TARGET...]
#
# --sanitize builds into build-san/ with clang, AddressSanitizer,
# UndefinedBehaviorSanitizer and the libFuzzer targets (fuzz/). With
# TARGET only those targets are built. TARN_WERROR=ON makes every compiler
# warning an error (CI); a developer build keeps them as warnings.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize=0
if [ "${1:-}" = "--sanitize" ]; then sanitize=1; shift; fi
bash "$here/scripts/install-deps.sh"
werror="${TARN_WERROR:-OFF}"
# Unity build: the sources of a target compiled a few at a time, which saves
# reading Qt's and GoogleTest's headers again for every file (a whole build
# takes about a third of the time it took file by file). TARN_UNITY=OFF compiles each file alone,
# quicker to rebuild after a change to one of them.
unity="${TARN_UNITY:-ON}"
# Paths under the clone are hashed relative to it, and the build folder is
# left out of the hash, so that every clone of the project (CI's included)
# reuses what ccache holds from any other. (The debug information of an
# object taken from the cache may then name the other clone's build folder.)
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
if [ "$sanitize" = 1 ]; then
  build="${TARN_SAN_BUILD_DIR:-$here/build-san}"
  # -O1 keeps the instrumented tests quick; line tables are all a report needs.
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DTARN_SANITIZE=ON -DTARN_FUZZ=ON -DTARN_BENCH=OFF -DTARN_WERROR="$werror" \
    -DCMAKE_UNITY_BUILD="$unity" >/dev/null
  # The test programs are run while they are built (test discovery).
  source "$here/scripts/sanitizer-env.sh"
else
  build="${TARN_BUILD_DIR:-$here/build}"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TARN_BUILD_TYPE:-RelWithDebInfo}" \
    -DTARN_WERROR="$werror" -DCMAKE_UNITY_BUILD="$unity" >/dev/null
fi
ninja -C "$build" -j"$(nproc)" "$@"
