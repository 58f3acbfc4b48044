#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DVOXTANE_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target voxtane-pc-check
exec build/src/shell/voxtane-pc-check "$@"
