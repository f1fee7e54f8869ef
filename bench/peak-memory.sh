#!/usr/bin/env bash
# Peak memory (maximum resident set, by /usr/bin/time -v) of `replace --patch`,
# `pack --patch` and `pack -o` (with the folder's manifest and without it) on
# the 16 MiB image of 6000 archives, each beside the image's own size and
# `cp` of the image from the same run, printed as multiples of the image;
# then the document the window works through over 100 replacements of
# archive 0 (bench/undo_memory.cpp): its peak's growth over its peak after
# opening, and whether undoing them all gives the image back byte for byte.
#
# Usage: bench/peak-memory.sh [FOLDER]   (FOLDER: where to work, default $TMPDIR or /tmp)
# BRIMHOLT_ARCHIVE names the program (default build/test/src/app/brimholt-archive).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${BRIMHOLT_ARCHIVE:-$root/build/test/src/app/brimholt-archive}
undo=$root/build/test/bench/undo_memory
[ -x "$cli" ] || { echo "build first: $cli is missing" >&2; exit 1; }
[ -x "$undo" ] || { echo "build first: $undo is missing" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time)" >&2; exit 1; }

work=$(mktemp -d "${1:-${TMPDIR:-/tmp}}/bam-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$root/scripts/make-big-rom.py" "$work/big.smc"
image=$(stat -c %s "$work/big.smc")
"$cli" extract "$work/big.smc" -o "$work/files" >/dev/null
# One edit for each: archive 0's unpacked bytes a little longer.
printf ' and a few words more' | cat "$work/files/big.0000.dec.smc" - >"$work/edit.bin"
cp "$work/edit.bin" "$work/files/big.0000.dec.smc"

# Maximum resident set of a command, in bytes.
peak() { /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null && echo $(( $(cat "$work/rss") * 1024 )); }
cp_rss=$(peak cp "$work/big.smc" "$work/copy.smc")
replace_rss=$(peak "$cli" replace "$work/big.smc" 0 "$work/edit.bin" --patch "$work/replace.bps")
pack_rss=$(peak "$cli" pack "$work/big.smc" "$work/files" -q --patch "$work/pack.bps")
pack_out_rss=$(peak "$cli" pack "$work/big.smc" "$work/files" -q -o "$work/out.smc")
# Without the manifest every file is read and compared with the image.
rm "$work/files/big.smc.manifest.json"
pack_all_rss=$(peak "$cli" pack "$work/big.smc" "$work/files" -q -o "$work/out.smc")
version_rss=$(peak "$cli" --version)

show() { awk -v n="$1" -v b="$2" -v i="$image" 'BEGIN { printf "%-26s %7.1f MiB  %5.2f x the image\n", n, b / 1048576, b / i }'; }
printf 'image: %d bytes\n' "$image"
show 'cp of the image:' "$cp_rss"
show 'the program, --version:' "$version_rss"
show 'replace --patch:' "$replace_rss"
show 'pack --patch:' "$pack_rss"
show 'pack -o:' "$pack_out_rss"
show 'pack -o, no manifest:' "$pack_all_rss"
echo
"$undo" "$work/big.smc" 100
