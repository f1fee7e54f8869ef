#!/usr/bin/env bash
# Times Extract & Decompress All of a generated 16 MiB image of 6000 archives
# (11341 files), in the window and with the command line's `extract`, against
# tar writing the same files on the same disk, in one run. An extraction
# counts from the program's start to its end, one sync of the written files
# included; tar is timed alone and followed by a sync, the two figures shown
# apart.
#
# Usage: bench/extraction-vs-tar.sh [FOLDER]   (FOLDER: where to write, default $TMPDIR or /tmp)
# Needs the default build: cmake --preset default && cmake --build --preset default
# RUNS=N sets the number of runs (default 5); each figure is the best of them.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
helper=${EXTRACT_ALL_BENCH:-$root/build/test/bench/extract_all_bench}
cli=${BRIMHOLT_ARCHIVE:-$root/build/test/src/app/brimholt-archive}
runs=${RUNS:-5}
for program in "$helper" "$cli"; do
  [ -x "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
done

work=$(mktemp -d "${1:-${TMPDIR:-/tmp}}/bam-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$root/scripts/make-big-rom.py" "$work/big.smc"
# The files tar writes are those of one extraction.
mkdir "$work/reference"
"$helper" "$work/big.smc" "$work/reference" >/dev/null
tar -cf "$work/files.tar" -C "$work/reference" .
files=$(find "$work/reference" -type f | wc -l)
bytes=$(find "$work/reference" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')

now() { date +%s.%N; }
best() { sort -g | head -n1; }
: >"$work/extract" ; : >"$work/command" ; : >"$work/cli" ; : >"$work/tar" ; : >"$work/tarsync"
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
for _ in $(seq "$runs"); do
  rm -rf "$work/window" "$work/cli-out" "$work/untar"
  mkdir "$work/window" "$work/untar"
  sync
  t0=$(now)
  "$helper" "$work/big.smc" "$work/window" >>"$work/command"
  t1=$(now)
  sync
  t2=$(now)
  "$cli" extract "$work/big.smc" -o "$work/cli-out" >/dev/null
  t3=$(now)
  sync
  t4=$(now)
  tar -xf "$work/files.tar" -C "$work/untar"
  t5=$(now)
  sync
  t6=$(now)
  # The manifests differ in the stamps of the files (inodes, times) alone.
  for out in window cli-out; do
    diff -r -x '*.manifest.json' "$work/$out" "$work/reference" >/dev/null ||
      { echo "the extraction in $out differs" >&2; exit 1; }
  done
  elapsed "$t0" "$t1" >>"$work/extract"
  elapsed "$t2" "$t3" >>"$work/cli"
  elapsed "$t4" "$t5" >>"$work/tar"
  elapsed "$t4" "$t6" >>"$work/tarsync"
done

extract=$(best <"$work/extract")
command=$(best <"$work/command")
cli_s=$(best <"$work/cli")
tar_s=$(best <"$work/tar")
tarsync=$(best <"$work/tarsync")
printf 'files: %d (%d bytes) on %s, best of %d runs\n' "$files" "$bytes" "$(df --output=fstype "$work" | tail -n1)" "$runs"
printf 'window, whole program:         %6.3f s\n' "$extract"
printf 'window, the command alone:     %6.3f s\n' "$command"
printf 'command line extract:          %6.3f s\n' "$cli_s"
printf 'tar:                           %6.3f s\n' "$tar_s"
printf 'tar, then sync:                %6.3f s\n' "$tarsync"
awk -v e="$extract" -v c="$cli_s" -v t="$tar_s" \
  'BEGIN { printf "window / tar:                  %6.2f\ncommand line / tar:            %6.2f\n", e / t, c / t }'
