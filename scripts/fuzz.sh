#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; build-san/) and runs each over its seed corpus.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS is the time of the whole run, shared by the targets (default 60);
# TARGET names some of them (default all, as listed in build-san/fuzz/fuzzers.txt).
# New inputs found go to a scratch folder, never into the seed corpus; a
# crash, hang, leak or sanitizer report fails the run and leaves the input in
# build-san/fuzz/findings/. Replay one with: build-san/fuzz/TARGET FILE
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TARN_SAN_BUILD_DIR:-$here/build-san}"
total="${1:-60}"
[ $# -gt 0 ] && shift

bash "$here/scripts/build.sh" --sanitize fuzzers
list=()
while IFS='=' read -r name seeds; do
  [ -n "$name" ] || continue
  if [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qx "$name"; then list+=("$name=$seeds"); fi
done <"$build/fuzz/fuzzers.txt"
if [ "${#list[@]}" -eq 0 ]; then echo "fuzz: no such target: $*" >&2; exit 2; fi
source "$here/scripts/sanitizer-env.sh"
export QT_QPA_PLATFORM=offscreen TZ=UTC

each=$(( total / ${#list[@]} ))
[ "$each" -lt 5 ] && each=5
findings="$build/fuzz/findings"
mkdir -p "$findings"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=()
for entry in "${list[@]}"; do
  name="${entry%%=*}" seeds="${entry#*=}"
  mkdir -p "$work/$name"
  echo "fuzz: $name for ${each}s over $(find "$seeds" -type f | wc -l) seeds"
  # -timeout: one input running this long is a hang.
  if ! "$build/fuzz/$name" -max_total_time="$each" -timeout=20 -rss_limit_mb=2560 \
        -artifact_prefix="$findings/$name-" -print_final_stats=1 \
        "$work/$name" "$seeds" >"$work/$name.log" 2>&1; then
    tail -n 60 "$work/$name.log"
    failed+=("$name")
  else
    grep -E '^stat::number_of_executed_units|^Done' "$work/$name.log" | sed "s/^/fuzz: $name: /" || true
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]} (inputs in $findings)"
  exit 1
fi
echo "fuzz: ${#list[@]} targets ran ${each}s each without a finding"
