#!/usr/bin/env bash
# Builds the program (installing what is missing) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh $(cat scripts/build-packages.txt)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBAM_BUILD_BENCH=OFF
cmake --build build/release -j"$(nproc)" --target brimholt-archive-manager
exec build/release/src/app/brimholt-archive-manager
