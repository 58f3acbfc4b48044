#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
# Its own build folder, build-run/: scripts/test.sh configures build/ with the
# tests, and sharing one folder would rebuild everything at each switch.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what building and running need: the test and packaging tools are
# scripts/test.sh's to install.
bash scripts/install-deps.sh --run
cmake -S . -B build-run -G Ninja -DVOXTANE_BUILD_TESTS=OFF >/dev/null
cmake --build build-run -j"$(nproc)" --target voxtane-pc-check
exec build-run/src/shell/voxtane-pc-check "$@"
