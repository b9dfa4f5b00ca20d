#!/usr/bin/env bash
# clang-tidy with the tree's .clang-tidy over every source of the default build (a few minutes on
# two cores; ./test tidy runs it, ./test itself does not).
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_missing
build_preset default
cd "$ROOT"
run-clang-tidy -quiet -j "$(nproc)" -p build 'src/' 'apps/' 'tests/' 'bench/'
