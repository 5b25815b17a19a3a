#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (offscreen, UTC).
#
#   scripts/test.sh          the normal build (build/) and all its tests
#   scripts/test.sh --all    also static analysis (scripts/tidy.sh: the sources
#                            changed since they last passed), the share fault
#                            check (tests/share-faults.sh),
#                            the sanitizer build (build-san/: clang,
#                            AddressSanitizer, UndefinedBehaviorSanitizer)
#                            with all its tests, then every fuzz target for
#                            about a minute in all; what CI runs
#
# TARN_WERROR=ON turns compiler warnings into errors, gcc's in the normal
# build and clang's in the sanitizer and fuzz build (CI sets it).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
all=0
case "${1:-}" in
  --all) all=1 ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--all]" >&2; exit 2 ;;
esac

export QT_QPA_PLATFORM=offscreen TZ=UTC
# ccache goes on reading the user's own configuration (its size limit, say),
# which it looks for under XDG_CONFIG_HOME.
if [ -z "${CCACHE_CONFIGPATH:-}" ] && [ -z "${CCACHE_DIR:-}" ] && [ -n "${HOME:-}" ] && [ ! -d "$HOME/.ccache" ]; then
  export CCACHE_CONFIGPATH="${XDG_CONFIG_HOME:-$HOME/.config}/ccache/ccache.conf"
fi
# The tests never touch the user's own settings.
export XDG_CONFIG_HOME="$(mktemp -d)" XDG_DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"' EXIT

echo "== normal build"
bash "$here/scripts/build.sh"
ctest --test-dir "${TARN_BUILD_DIR:-$here/build}" --output-on-failure -j"$(nproc)" --timeout 300

if [ "$all" = 1 ]; then
  # The sources changed since the commit in scripts/tidy-baseline (a whole
  # run costs about 20 s of processor time a source: run it on a quiet
  # machine and move the baseline up when it passes).
  echo "== static analysis"
  bash "$here/scripts/tidy.sh" --changed-since "$(cat "$here/scripts/tidy-baseline")"

  # A station on a FUSE share that fails, flaps and hangs, watched by three
  # copies of the program (about two and a half minutes; it needs root and
  # /dev/fuse, and says why it skips without them).
  echo "== share faults"
  rc=0
  bash "$here/tests/share-faults.sh" "${TARN_BUILD_DIR:-$here/build}/bin" || rc=$?
  if [ "$rc" != 0 ] && [ "$rc" != 77 ]; then exit "$rc"; fi

  echo "== sanitizer build"
  bash "$here/scripts/build.sh" --sanitize
  (
    source "$here/scripts/sanitizer-env.sh"
    ctest --test-dir "${TARN_SAN_BUILD_DIR:-$here/build-san}" --output-on-failure -j"$(nproc)" --timeout 600
  )
  echo "== fuzzing"
  bash "$here/scripts/fuzz.sh" "${TARN_FUZZ_SECONDS:-60}"
fi
