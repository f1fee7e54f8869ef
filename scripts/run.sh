#!/usr/bin/env bash
# Builds the program (installing what is missing) and starts it with the
# arguments given: scripts/run.sh ROM opens ROM.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh $(cat scripts/build-packages.txt)
cmake --preset release
cmake --build --preset release -j"$(nproc)" --target brimholt-archive-manager
exec build/release/src/app/brimholt-archive-manager "$@"
