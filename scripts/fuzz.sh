#!/usr/bin/env bash
# Build the libFuzzer targets of fuzz/ with clang in build-fuzz/ and run them (./test runs each
# for 3 seconds after the tests; ./test fuzz runs this script).
#   ./test fuzz                 every target for 60 seconds each
#   ./test fuzz 5               every target for 5 seconds each
#   ./test fuzz 300 time_span   one target for 300 seconds
# Seeds come from fuzz/corpus/<target>/ and are never written to; what a run learns is kept in
# build-fuzz/corpus/<target>/ for the next run. A crash stops its target and leaves its input in
# build-fuzz/crashes/<target>/; replay it with build-fuzz/fuzz/<target>_fuzz <file>.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

usage="usage: ./test fuzz [SECONDS] [TARGET]"
seconds=${1:-60}
only=${2:-}
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || {
  echo "fuzzing: SECONDS must be a whole number above 0, got '$seconds'" >&2
  echo "$usage" >&2
  exit 2
}
TARGETS=(card_list time_span time_reply remote_settings scene_data layered_settings record_body replay_file)
if [[ -n $only ]]; then
  [[ " ${TARGETS[*]} " == *" $only "* ]] || {
    echo "fuzzing: no target '$only'; the targets are: ${TARGETS[*]}" >&2
    echo "$usage" >&2
    exit 2
  }
  TARGETS=("$only")
fi

install_missing
# clang and its libFuzzer runtime are not among the build's packages; name them rather than
# install them here.
CXX_FUZZ=${CXX_FUZZ:-clang++-14}
command -v "$CXX_FUZZ" >/dev/null || {
  echo "fuzzing: $CXX_FUZZ not found; install the Debian packages clang-14 libclang-rt-14-dev" >&2
  exit 1
}
[[ -f $("$CXX_FUZZ" -print-file-name=libclang_rt.fuzzer-x86_64.a) ]] || {
  echo "fuzzing: $CXX_FUZZ has no libFuzzer runtime; install the Debian package" \
    "libclang-rt-14-dev" >&2
  exit 1
}

BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}  # another folder, for a clean build beside the kept corpus
SANITIZE="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER="$CXX_FUZZ" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROTUNDA_FUZZ=ON -DROTUNDA_TESTS=OFF -DROTUNDA_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$SANITIZE -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$BUILD" --target rotunda_fuzz_targets -j "$(nproc)"

# fontconfig keeps its configuration for the life of the process; that is not a leak of ours.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

rows=()
failed=0
for target in "${TARGETS[@]}"; do
  corpus=$BUILD/corpus/$target
  crashes=$BUILD/crashes/$target
  log=$BUILD/logs/$target.log
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  before=$(find "$crashes" -type f | wc -l)
  echo "fuzzing: $target for ${seconds}s"
  status=0
  "$BUILD/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$corpus" "$ROOT/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  found=$(($(find "$crashes" -type f | wc -l) - before))
  # A fault that wrote no input (a leak found at exit, say) still counts.
  [[ $status -eq 0 || $found -gt 0 ]] || found=1
  if [[ $found -gt 0 ]]; then
    failed=1
    echo "fuzzing: $target stopped on a fault; see $log and $crashes/" >&2
  fi
  rows+=("$(printf '%-18s %14s %8s' "$target" "${runs:-?}" "$found")")
done

printf '\n%-18s %14s %8s\n' target executions crashes
printf '%s\n' "${rows[@]}"
exit $failed
