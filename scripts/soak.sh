#!/usr/bin/env bash
# Kills the headless game thousands of times at seeded random moments and copies its store while
# it writes, then prints the figures: kills, survived with nothing lost, failures.
#   ./test soak            2000 kills (and 200 power-loss copies)
#   ./test soak KILLS      that many kills, a tenth as many copies (at least 30)
# ROTUNDA_BUILD_DIR=DIR uses a build folder that is already built instead of building ./build.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
kills=${1:-2000}
if [[ ! $kills =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: ./test soak [KILLS]   (KILLS a positive whole number, default 2000; got \"$kills\")" >&2
  exit 2
fi
copies=$(( kills / 10 > 30 ? kills / 10 : 30 ))
build=${ROTUNDA_BUILD_DIR:-}
if [[ -z $build ]]; then
  install_missing
  build_preset default
  build=$ROOT/build
fi
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
ROTUNDA_CRASH_KILLS=$kills ROTUNDA_CRASH_COPIES=$copies "$build/bin/rotunda_tests" \
  --gtest_filter='CrashTest.AGameKilled*:CrashTest.AStoreCopied*' >"$output" 2>&1 || status=$?
# Failures first, with what the store held; the figures last.
if [[ $status -ne 0 ]]; then grep -E -A8 'Failure|FAILED' "$output" | head -200 || true; fi
grep '^crash figures:' "$output" | sed 's/^crash figures: //' || { cat "$output"; exit 1; }
exit "$status"
