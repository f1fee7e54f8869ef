#!/usr/bin/env bash
# Times `pack` of a folder with one file edited (the 16 MiB image of 6000
# archives, extracted by the command line) against `sha256sum` of the
# folder's files, in one run, interleaved; prints the median and the best of
# each and their ratios. The folder's manifest lets pack read only the files whose stamps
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
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf 'files: %d on %s, %d runs, load %s\n' "$(tr -cd '\0' <"$work/list" | wc -c)" \
  "$(df --output=fstype "$work" | tail -n1)" "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-25s %8s %8s\n' '' median best
printf '%-25s %8.3f %8.3f\n' 'pack, one file edited:' "$(median <"$work/pack")" "$(best <"$work/pack")"
printf '%-25s %8.3f %8.3f\n' 'sha256sum of the folder:' "$(median <"$work/sum")" "$(best <"$work/sum")"
awk -v pm="$(median <"$work/pack")" -v sm="$(median <"$work/sum")" -v pb="$(best <"$work/pack")" \
  -v sb="$(best <"$work/sum")" 'BEGIN { printf "%-25s %8.2f %8.2f\n", "pack / sha256sum:", pm / sm, pb / sb }'
