#!/usr/bin/env bash
# Times the command line's start, `brimholt-archive --version`, against a
# program linked to QtCore alone that does nothing (bench/qtcore_noop.cpp,
# built with the benchmarks), and `git --version` for scale, in one run:
# interleaved samples of a batch of starts each, the median of the samples.
# Also counts the shared libraries each maps at start.
#
# Usage: bench/startup-vs-qtcore.sh
# Needs the default build: cmake --preset default && cmake --build --preset default
# SAMPLES=N sets the number of samples (default 21), BATCH=N the starts in each (default 20).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${BRIMHOLT_ARCHIVE:-$root/build/test/src/app/brimholt-archive}
noop=${QTCORE_NOOP:-$root/build/test/bench/qtcore_noop}
samples=${SAMPLES:-21}
batch=${BATCH:-20}
for program in "$cli" "$noop"; do
  [ -x "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/bam-startup-XXXXXX")
trap 'rm -rf "$work"' EXIT

. "$root/bench/batchtiming.sh"

names=(cli noop)
commands=("$cli --version" "$noop")
if command -v git >/dev/null; then
  names+=(git)
  commands+=("git --version")
fi
for _ in $(seq "$samples"); do
  for i in "${!names[@]}"; do
    # shellcheck disable=SC2086
    sample ${commands[$i]} >>"$work/${names[$i]}"
  done
done

libraries() { ldd "$1" | grep -c '=>\|ld-linux'; }
cli_us=$(median <"$work/cli")
noop_us=$(median <"$work/noop")
printf 'median of %d samples of %d starts each\n' "$samples" "$batch"
printf 'brimholt-archive --version:  %6d us  (%d shared libraries)\n' "$cli_us" "$(libraries "$cli")"
printf 'QtCore no-op:                %6d us  (%d shared libraries)\n' "$noop_us" "$(libraries "$noop")"
if [ -f "$work/git" ]; then
  git_us=$(median <"$work/git")
  printf 'git --version:               %6d us\n' "$git_us"
fi
awk -v c="$cli_us" -v n="$noop_us" 'BEGIN { printf "--version / QtCore no-op:    %6.2f\n", c / n }'
