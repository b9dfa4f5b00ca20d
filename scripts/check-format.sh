#!/usr/bin/env bash
# Fails when a tracked C++ file differs from .clang-format, naming each file and the fix.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' ':!:tests/layers/')
bad=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if ((${#bad[@]})); then
  printf 'format: %s differs from .clang-format\n' "${bad[@]}" >&2
  echo "format: run  clang-format -i ${bad[*]}" >&2
  exit 1
fi
