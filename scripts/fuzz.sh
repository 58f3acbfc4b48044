#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for the given number of seconds.
#   bash scripts/fuzz.sh [SECONDS]        (default 60; CI runs 10)
# A crash stops the run and leaves the input in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

source scripts/debian-release.sh
if ! command -v "clang++-$fuzz_clang" >/dev/null; then
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "clang-$fuzz_clang" "libclang-rt-$fuzz_clang-dev" >/dev/null
fi
CC=clang-$fuzz_clang CXX=clang++-$fuzz_clang cmake -S . -B build-fuzz -G Ninja -DVOXTANE_FUZZ=ON -DVOXTANE_BUILD_SHELL=OFF \
    -DVOXTANE_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)"

mkdir -p build-fuzz/crashes
for target in build-fuzz/fuzz/fuzz_*; do
    name=$(basename "$target"); name=${name#fuzz_}
    corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
    echo "fuzzing $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix=build-fuzz/crashes/"$name"- "$corpus" 2>build-fuzz/"$name".log \
        || { tail -40 build-fuzz/"$name".log; echo "fuzz target $name failed"; exit 1; }
done
echo "fuzzing found nothing"
