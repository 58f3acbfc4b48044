#!/usr/bin/env bash
# Builds the program when needed and runs the start-up and memory benchmark
# against WebKit's MiniBrowser, once in our program's drawing mode (the fair
# comparison, with targets) and once in WebKit's default mode. The benchmark
# starts its own Xvfb, so no display of the caller is needed or touched.
#   bench/startup.sh [build-dir] [--runs N] [--settle-ms MS]
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    build_dir=$1
    shift
fi
[ -f "$build_dir/build.ninja" ] || [ -f "$build_dir/Makefile" ] || cmake -S . -B "$build_dir" -G Ninja
cmake --build "$build_dir" -j2 --target voxtane-pc-check
[ -d node_modules/selenium-webdriver ] || npm ci --no-audit --no-fund --loglevel=error

# Neither program may find the caller's desktop: no session bus, no display,
# no accessibility bus to wait for.
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
export NO_AT_BRIDGE=1
export VOXTANE_BINARY=${VOXTANE_BINARY:-$build_dir/src/shell/voxtane-pc-check}
exec node bench/startup.mjs "$@"
