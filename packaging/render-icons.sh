#!/usr/bin/env bash
# Renders the PNG sizes of the icon from its SVG into icons/NxN/. The PNGs are
# committed, so the build needs no renderer; run this after editing the SVG.
set -euo pipefail
cd "$(dirname "$0")"

../scripts/ensure-packages.sh librsvg2-bin
name=io.github.brimholt.ArchiveManager
for size in 16 32 48 64 128 256; do
  mkdir -p "icons/${size}x${size}"
  rsvg-convert --width "$size" --height "$size" "icons/$name.svg" \
    --output "icons/${size}x${size}/$name.png"
done
