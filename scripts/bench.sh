#!/usr/bin/env bash
# Install what is missing, build, and run the whole benchmark suite (never part of ./test): every
# figure with its goal, "met", "MISSED" or "undecided", also written as JSON
# (build/bench-results.json).
#   ./test bench [--out FILE] [--session-seconds S] [--prefs-dir DIR] [--benchmark_... flags]
# e.g. ./test bench --benchmark_filter=Pref (a filter skips the 60 s windowed session unless
# --session-seconds is given).
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_missing
# The windowed session needs a display: without one, the suite runs on a virtual one.
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  exec xvfb-run -a "$0" "$@"
fi
build_preset default
cd "$ROOT"
exec build/bin/rotunda_bench --out build/bench-results.json "$@"
