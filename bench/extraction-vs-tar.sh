#!/usr/bin/env bash
# Times Extract & Decompress All of a generated 16 MiB image of 6000 archives
# (11341 files) against tar writing the same files on the same disk, in one
# run. The extraction counts from the command's start to its success message,
# one sync of the written files included; tar is timed alone and followed by
# a sync, the two figures shown apart.
#
# Usage: bench/extraction-vs-tar.sh [FOLDER]   (FOLDER: where to write, default $TMPDIR or /tmp)
# Needs the default build: cmake --preset default && cmake --build --preset default
# RUNS=N sets the number of runs (default 5); each figure is the best of them.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
helper=${EXTRACT_ALL_BENCH:-$root/build/test/bench/extract_all_bench}
runs=${RUNS:-5}
[ -x "$helper" ] || { echo "build first: $helper is missing" >&2; exit 1; }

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
: >"$work/extract" ; : >"$work/command" ; : >"$work/tar" ; : >"$work/tarsync"
for _ in $(seq "$runs"); do
  rm -rf "$work/out" "$work/untar"
  mkdir "$work/out" "$work/untar"
  sync
  t0=$(now)
  "$helper" "$work/big.smc" "$work/out" >>"$work/command"
  t1=$(now)
  sync
  t2=$(now)
  tar -xf "$work/files.tar" -C "$work/untar"
  t3=$(now)
  sync
  t4=$(now)
  diff -r "$work/out" "$work/reference" >/dev/null || { echo "the extraction differs" >&2; exit 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }' >>"$work/extract"
  awk -v a="$t2" -v b="$t3" 'BEGIN { print b - a }' >>"$work/tar"
  awk -v a="$t2" -v b="$t4" 'BEGIN { print b - a }' >>"$work/tarsync"
done

extract=$(best <"$work/extract")
command=$(best <"$work/command")
tar_s=$(best <"$work/tar")
tarsync=$(best <"$work/tarsync")
printf 'files: %d (%d bytes) on %s, best of %d runs\n' "$files" "$bytes" "$(df --output=fstype "$work" | tail -n1)" "$runs"
printf 'extraction, whole program:     %6.3f s\n' "$extract"
printf 'extraction, the command alone: %6.3f s\n' "$command"
printf 'tar:                           %6.3f s\n' "$tar_s"
printf 'tar, then sync:                %6.3f s\n' "$tarsync"
awk -v e="$extract" -v t="$tar_s" 'BEGIN { printf "extraction / tar:              %6.2f\n", e / t }'
