#!/usr/bin/env bash
# Times `find` over a generated 16 MiB image of 6000 archives, for each kind
# of pattern, with its output going to a file, against the command line's
# `extract` of all the archives into a tmpfs folder (the unpacking both
# share, without a disk), and prints each search's time and its ratio to the
# extraction. A search should take at most the extraction's time, and at
# most 1 s.
#
# Usage: bench/find-vs-extraction.sh [TMPFS]   (TMPFS: a tmpfs folder, default /dev/shm)
# Needs the default build: cmake --preset default && cmake --build --preset default
# RUNS=N sets the number of runs (default 5); each figure is the best of them.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${BRIMHOLT_ARCHIVE:-$root/build/test/src/app/brimholt-archive}
runs=${RUNS:-5}
[ -x "$cli" ] || { echo "build first: $cli is missing" >&2; exit 1; }
tmpfs=${1:-/dev/shm}
[ "$(df --output=fstype "$tmpfs" | tail -n1)" = tmpfs ] || echo "warning: $tmpfs is not a tmpfs" >&2

work=$(mktemp -d "$tmpfs/bam-find-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/scripts/make-big-rom.py" "$work/big.smc"
# A table of every byte, each a letter (ten or so codes a letter), "he" also
# as a pair: a search by it walks some ten thousand encodings of "hero".
python3 -c '
for code in range(256): print("%02X=%s" % (code, chr(97 + code % 26)))
print("6865=he")' >"$work/all.tbl"

now() { date +%s.%N; }
best() { sort -g | head -n1; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }

: >"$work/extract"
for _ in $(seq "$runs"); do
  rm -rf "$work/out"
  t0=$(now)
  "$cli" extract "$work/big.smc" -o "$work/out" -q
  t1=$(now)
  elapsed "$t0" "$t1" >>"$work/extract"
done
extract=$(best <"$work/extract")

# Each search: its name, then its arguments after ROM.
searches=(
  "text|hero"
  "hex|--hex|12 34 ?? 56"
  "relative|--relative|hero"
  "table|--table|$work/all.tbl|hero"
  "stored|--stored|hero"
  "many-hits|--hex|00"
  "many-json|--hex|00|--json"
)
printf 'image: 16 MiB, 6000 archives; best of %d runs\n' "$runs"
printf 'extract to tmpfs:        %6.3f s\n' "$extract"
for search in "${searches[@]}"; do
  IFS='|' read -r -a fields <<<"$search"
  name=${fields[0]}
  : >"$work/times"
  for _ in $(seq "$runs"); do
    t0=$(now)
    status=0
    "$cli" find "$work/big.smc" "${fields[@]:1}" >"$work/hits" || status=$?
    t1=$(now)
    [ "$status" -le 1 ] || { echo "find $name failed with status $status" >&2; exit 1; }
    elapsed "$t0" "$t1" >>"$work/times"
  done
  seconds=$(best <"$work/times")
  awk -v n="$name" -v s="$seconds" -v e="$extract" -v h="$(wc -l <"$work/hits")" \
    'BEGIN { printf "find %-11s %6.3f s  find / extract: %5.2f  (%d lines out)\n", n ":", s, s / e, h }'
done
