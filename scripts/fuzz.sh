#!/usr/bin/env bash
# Builds the fuzz targets as libFuzzer programs (clang, with AddressSanitizer
# and UndefinedBehaviorSanitizer) in build/fuzz and runs them.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS] [LIBFUZZER-OPTION...]
#
# TARGET is one of decode, directory, compress, repack, smallest, or all (the
# default), which runs the five side by side. Each runs for SECONDS (default
# 60) on a working copy of its seed corpus in build/fuzz/corpus/<target>,
# which keeps what it finds from one run to the next while fuzz/corpus stays
# as committed.
# Logs go to build/fuzz/logs/<target>.log, failing inputs to
# build/fuzz/artifacts/<target>/. Further arguments go to every target, for
# example -fork=3 to run three fuzzing processes per target. The exit status
# is not 0 when a target failed.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(decode directory compress repack smallest)
target="${1:-all}"
seconds="${2:-60}"
shift $(( $# < 2 ? $# : 2 ))
options=("$@")

if [ "$target" = all ]; then
  targets=("${all_targets[@]}")
elif [[ " ${all_targets[*]} " == *" $target "* ]]; then
  targets=("$target")
else
  echo "unknown target '$target'; choose one of: ${all_targets[*]} all" >&2
  exit 2
fi
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "SECONDS must be a whole number, not '$seconds'" >&2
  exit 2
fi

scripts/ensure-packages.sh cmake make clang libclang-rt-14-dev

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBAM_BUILD_FUZZ=ON -DBUILD_TESTING=OFF -DBAM_BUILD_UI=OFF -DBAM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

run_target() {
  local name="$1"
  local corpus="$build/corpus/$name" artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts" "$build/logs"
  # Seeds the working copy is missing; what it found before stays.
  for seed in fuzz/corpus/"$name"/*; do
    [ -e "$corpus/$(basename "$seed")" ] || cp "$seed" "$corpus/"
  done
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" ${options[@]+"${options[@]}"} "$corpus" >"$build/logs/$name.log" 2>&1
}

echo "Fuzzing ${targets[*]} for $seconds s each; logs in $build/logs/"
declare -A pids
for name in "${targets[@]}"; do
  run_target "$name" &
  pids[$name]=$!
done

failed=()
for name in "${targets[@]}"; do
  if wait "${pids[$name]}"; then status=ok; else status=FAILED; failed+=("$name"); fi
  # The last status line libFuzzer printed: executions, coverage, corpus.
  last="$(grep -E '^#[0-9]+' "$build/logs/$name.log" | tail -n 1 || true)"
  echo "$name: $status  ${last:-no status line}"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]} (inputs in $build/artifacts/, details in $build/logs/)" >&2
  exit 1
fi
