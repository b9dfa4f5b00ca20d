#!/usr/bin/env bash
# The browser build's benchmarks (bench/web/page.mjs): first-visit bytes, navigation to the first
# drawn frame and a drawn frame, in headless Chromium on loopback. Never part of ./test.
set -euo pipefail
source "$(dirname "$0")/../setup.sh"
source "$ROOT/scripts/web/setup.sh"
install_missing
web_install_missing
build_preset default
web_build
web_npm_install
exec node "$ROOT/bench/web/page.mjs"
