#!/usr/bin/env bash
# Builds the fuzz targets as libFuzzer programs (clang, with AddressSanitizer
# and UndefinedBehaviorSanitizer) in build/fuzz and runs them.
#
#   scripts/fuzz.sh [TARGET...|all] [SECONDS] [LIBFUZZER-OPTION...]
#   scripts/fuzz.sh --campaign [TARGET...|all] [LIBFUZZER-OPTION...]
#
# The targets are the folders of fuzz/corpus, each holding one target's
# seeds (fuzz/CMakeLists.txt builds a target for each folder too), so a new
# target joins `all` (the default) with its seeds. The named targets run side by side, each for SECONDS (default 60), on a working copy of
# its seed corpus in build/fuzz/corpus/<target>, which keeps what it finds from
# one run to the next while fuzz/corpus stays as committed. Further arguments
# go to every target, for example -fork=3 for three fuzzing processes per
# target (-runs then counts the executions of all three).
#
# --campaign is the long run: three processes per target, each target until
# ten million executions or 30 minutes, whichever comes first, going on past
# a failing input. It stands for
#   SECONDS=1800 -fork=3 -runs=10000000 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
#
# Logs go to build/fuzz/logs/<target>.log, failing inputs to
# build/fuzz/artifacts/<target>/. At the end a table gives for each target the
# executions, the wall time, executions per second (all its processes
# together), coverage (libFuzzer's cov and ft over the working corpus), the
# corpus size and the failing inputs saved by this run (findings). The exit
# status is not 0 when a target failed or saved a failing input.
set -euo pipefail

# The opening comment is the help.
case "${1:-}" in
  -h|--help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
esac
cd "$(dirname "$0")/.."

campaign_seconds=1800
campaign_options=(-fork=3 -runs=10000000 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)

mapfile -t all_targets < <(find fuzz/corpus -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)

seconds=60
options=()
if [ "${1:-}" = --campaign ]; then
  shift
  seconds=$campaign_seconds
  options=("${campaign_options[@]}")
fi

# Leading words name targets; a number is SECONDS (not after --campaign);
# everything from the first option on goes to libFuzzer.
targets=()
while [ $# -gt 0 ] && [[ "$1" != -* ]]; do
  if [[ "$1" =~ ^[0-9]+$ ]] && [ ${#options[@]} -eq 0 ]; then
    seconds="$1"
    shift
    break
  fi
  if [ "$1" = all ]; then
    targets+=("${all_targets[@]}")
  elif [[ " ${all_targets[*]} " == *" $1 "* ]]; then
    targets+=("$1")
  else
    echo "unknown target '$1'; choose from: ${all_targets[*]} all (or give SECONDS as a whole number)" >&2
    exit 2
  fi
  shift
done
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
options+=("$@")

scripts/ensure-packages.sh cmake make clang libclang-rt-14-dev zlib1g-dev qt6-base-dev

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBAM_BUILD_FUZZ=ON -DBUILD_TESTING=OFF -DBAM_BUILD_UI=OFF -DBAM_BUILD_OPERATIONS=ON -DBAM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

run_target() {
  local name="$1"
  local corpus="$build/corpus/$name" artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts" "$build/logs"
  # Seeds the working copy is missing; what it found before stays.
  for seed in fuzz/corpus/"$name"/*; do
    [ -e "$corpus/$(basename "$seed")" ] || cp "$seed" "$corpus/"
  done
  local started status=0
  started=$(date +%s)
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" ${options[@]+"${options[@]}"} "$corpus" >"$build/logs/$name.log" 2>&1 || status=$?
  echo $(( $(date +%s) - started )) >"$build/logs/$name.seconds"
  return $status
}

# One row of the table. The executions come from the last status line of the
# run, which libFuzzer writes as
#   #N DONE cov: C ft: F corp: K/SIZE ...     (one process)
#   #N: cov: C ft: F corp: K ...              (-fork: N counts every process)
# and exec/s is N over the wall time, all processes together (with -fork,
# libFuzzer's own figure covers only the last few seconds). cov, ft and the
# corpus come from one pass of a single process over the working corpus
# (#N INITED cov: C ft: F corp: K/SIZE ...), as -fork counts its own way.
row() {
  local name="$1" status="$2" elapsed="$3" findings="$4" run corpus
  run="$(grep -E '^#[0-9]+' "$build/logs/$name.log" | tail -n 1 || true)"
  "$build/fuzz/fuzz_$name" -runs=0 "$build/corpus/$name" >"$build/logs/$name.corpus.log" 2>&1 || true
  corpus="$(grep -E '^#[0-9]+.*INITED' "$build/logs/$name.corpus.log" | tail -n 1 || true)"
  awk -v name="$name" -v status="$status" -v elapsed="$elapsed" -v findings="$findings" \
      -v run="$run" -v corpus="$corpus" '
    function after(line, key,   i, n, words) {
      n = split(line, words, " ")
      for (i = 1; i < n; ++i) if (words[i] == key) return words[i + 1]
      return "-"
    }
    BEGIN {
      runs = run; sub(/^#/, "", runs); sub(/[^0-9].*$/, "", runs)
      if (runs == "") runs = "-"
      speed = runs == "-" || elapsed == 0 ? "-" : int(runs / elapsed)
      units = after(corpus, "corp:"); sub(/\/.*$/, "", units)
      printf "%-12s %-7s %11s %7ss %9s %6s %6s %7s %9s\n", name, status, runs, elapsed, speed,
             after(corpus, "cov:"), after(corpus, "ft:"), units, findings
    }'
}

echo "Fuzzing ${targets[*]} for up to $seconds s each; logs in $build/logs/"
declare -A pids
stamp="$(mktemp)"  # failing inputs newer than this one are this run's
trap 'rm -f "$stamp"' EXIT
for name in "${targets[@]}"; do
  run_target "$name" &
  pids[$name]=$!
done

failed=()
rows=()
for name in "${targets[@]}"; do
  if wait "${pids[$name]}"; then status=ok; else status=FAILED; fi
  elapsed="$(cat "$build/logs/$name.seconds")"
  findings=$(find "$build/artifacts/$name" -type f -newer "$stamp" | wc -l)
  [ "$findings" -eq 0 ] || status=FAILED
  [ "$status" = ok ] || failed+=("$name")
  rows+=("$(row "$name" "$status" "$elapsed" "$findings")")
done

printf "%-12s %-7s %11s %8s %9s %6s %6s %7s %9s\n" target status executions time exec/s cov ft corpus findings
printf '%s\n' "${rows[@]}"

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]} (inputs in $build/artifacts/, details in $build/logs/)" >&2
  exit 1
fi
