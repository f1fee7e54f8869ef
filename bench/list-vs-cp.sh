#!/usr/bin/env bash
# Times the command line's `list` of a generated 16 MiB image of 6000
# archives (text and --json) against `cp` of the same image on the same disk,
# in one run: interleaved samples of a batch of runs each, the median of the
# samples.
#
# Usage: bench/list-vs-cp.sh [FOLDER]   (FOLDER: where the image lies, default $TMPDIR or /tmp)
# Needs the default build: cmake --preset default && cmake --build --preset default
# SAMPLES=N sets the number of samples (default 21), BATCH=N the runs in each (default 10).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${BRIMHOLT_ARCHIVE:-$root/build/test/src/app/brimholt-archive}
samples=${SAMPLES:-21}
batch=${BATCH:-10}
[ -x "$cli" ] || { echo "build first: $cli is missing" >&2; exit 1; }

work=$(mktemp -d "${1:-${TMPDIR:-/tmp}}/bam-list-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/scripts/make-big-rom.py" "$work/big.smc"

. "$root/bench/batchtiming.sh"

for _ in $(seq "$samples"); do
  sample "$cli" list "$work/big.smc" >>"$work/list"
  sample "$cli" list --json "$work/big.smc" >>"$work/json"
  sample cp "$work/big.smc" "$work/copy.smc" >>"$work/cp"
done

list_us=$(median <"$work/list")
json_us=$(median <"$work/json")
cp_us=$(median <"$work/cp")
printf 'median of %d samples of %d runs each, on %s\n' "$samples" "$batch" "$(df --output=fstype "$work" | tail -n1)"
printf 'brimholt-archive list:         %6d us\n' "$list_us"
printf 'brimholt-archive list --json:  %6d us\n' "$json_us"
printf 'cp of the image:               %6d us\n' "$cp_us"
awk -v l="$list_us" -v j="$json_us" -v c="$cp_us" \
  'BEGIN { printf "list / cp:                     %6.2f\nlist --json / cp:              %6.2f\n", l / c, j / c }'
