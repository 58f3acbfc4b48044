#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the C++ tests (also
# under AddressSanitizer and UndefinedBehaviorSanitizer), the page's own tests,
# the end-to-end tests in the real window under Xvfb, and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

stage() { printf '\n==== %s\n' "$*"; }

stage "dependencies"
bash scripts/install-deps.sh

stage "build"
# Every setting named: the build folder may hold another run's choices
# (scripts/run.sh builds the program alone in the same folder).
cmake -S . -B build -G Ninja -DVOXTANE_WERROR=ON -DVOXTANE_BUILD_TESTS=ON -DVOXTANE_BUILD_SHELL=ON \
    -DVOXTANE_SANITIZE=OFF >/dev/null
cmake --build build -j"$jobs"

# The C++ tests include the end-to-end tests in the real window (Xvfb and
# WebKitWebDriver, started by the tests themselves) and the package check.
stage "C++ and end-to-end tests"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"

stage "page tests"
node --test tests/ui/

stage "C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DVOXTANE_WERROR=ON -DVOXTANE_SANITIZE=ON -DVOXTANE_BUILD_SHELL=OFF \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$jobs"

if [ -x scripts/fuzz.sh ]; then
    stage "fuzzing, briefly"
    bash scripts/fuzz.sh 10
fi

stage "all tests passed"
