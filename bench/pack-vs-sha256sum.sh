#!/usr/bin/env bash
# Times `pack` of a folder with one file edited (the 16 MiB image of 6000
# archives, extracted by the command line) against `sha256sum` of the
# folder's files, in one run, interleaved; prints the best of each and the
# ratio. The folder's manifest lets pack read only the files whose stamps
# changed; sha256sum reads every file.
#
# Usage: bench/pack-vs-sha256sum.sh [FOLDER]   (FOLDER: where to work, default $TMPDIR or /tmp)
# BRIMHOLT_ARCHIVE names the program (default build/test/src/app/brimholt-archive);
# RUNS=N sets the number of runs (default 5).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${BRIMHOLT_ARCHIVE:-$root/build/test/src/app/brimholt-archive}
runs=${RUNS:-5}
[ -x "$cli" ] || { echo "build first: $cli is missing" >&2; exit 1; }

work=$(mktemp -d "${1:-${TMPDIR:-/tmp}}/bam-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/scripts/make-big-rom.py" "$work/big.smc"
"$cli" extract "$work/big.smc" -o "$work/files" >/dev/null
# One edit: the first unpacked file, one byte changed, the same length.
edited="$work/files/big.0000.dec.smc"  # archive 0 looks compressed in this image
python3 - "$edited" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
data[0] ^= 0x20
open(path, 'wb').write(data)
PY
# The files sha256sum reads: those the manifest lists.
find "$work/files" -type f ! -name '*.manifest.json' -print0 | sort -z >"$work/list"
sleep 1  # so that the folder's files are safely older than any manifest written now

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
: >"$work/pack"; : >"$work/sum"
for _ in $(seq "$runs"); do
  rm -f "$work/out.smc"
  t0=$(now)
  "$cli" pack "$work/big.smc" "$work/files" -q -o "$work/out.smc"
  t1=$(now)
  xargs -0 sha256sum <"$work/list" >/dev/null
  t2=$(now)
  elapsed "$t0" "$t1" >>"$work/pack"
  elapsed "$t1" "$t2" >>"$work/sum"
done
best() { sort -g | head -n1; }
pack_s=$(best <"$work/pack")
sum_s=$(best <"$work/sum")
printf 'files: %d on %s, best of %d runs\n' "$(tr -cd '\0' <"$work/list" | wc -c)" \
  "$(df --output=fstype "$work" | tail -n1)" "$runs"
printf 'pack, one file edited:   %6.3f s\n' "$pack_s"
printf 'sha256sum of the folder: %6.3f s\n' "$sum_s"
awk -v p="$pack_s" -v s="$sum_s" 'BEGIN { printf "pack / sha256sum:        %6.2f\n", p / s }'
