#!/usr/bin/env bash
# A scan's wall time against its critical path, measured in the same run:
# (a) with stand-in tools that each sleep 200 ms, (b) with this machine's own
# probing tools, which are installed with apt when missing (mesa-utils,
# vulkan-tools with Mesa's Vulkan drivers, pciutils, x11-xserver-utils).
# The real tools draw nothing but need an X display: a private Xvfb is started
# for them, so the caller's display is neither needed nor touched. The
# stand-in parts ask a private weston (headless) for the display first.
#
#   bench/scan_critical_path.sh [build-dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
runs=${2:-7}
[ -f "$build_dir/build.ninja" ] || [ -f "$build_dir/Makefile" ] || cmake -S . -B "$build_dir" -G Ninja
cmake --build "$build_dir" -j2 --target bench_scan_critical_path >/dev/null

missing=()
command -v glxinfo >/dev/null || missing+=(mesa-utils)
command -v vulkaninfo >/dev/null || missing+=(vulkan-tools mesa-vulkan-drivers)
command -v lspci >/dev/null || missing+=(pciutils)
command -v xrandr >/dev/null || missing+=(x11-xserver-utils)
if [ ${#missing[@]} -gt 0 ]; then
    sudo_if_needed=()
    [ "$(id -u)" -ne 0 ] && sudo_if_needed=(sudo)
    "${sudo_if_needed[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_if_needed[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

bench="$build_dir/bench/bench_scan_critical_path"

# The stand-in parts ask a real compositor first on the display chain, as on
# a Wayland desktop: weston's headless backend, in a runtime folder of its own.
runtime=$(mktemp -d)
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=wayland-bench --width=2560 --height=1440 --idle-time=0 \
    >"$runtime/weston.log" 2>&1 &
weston_pid=$!
trap 'kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null; rm -rf "$runtime"' EXIT
for _ in $(seq 100); do [ -S "$runtime/wayland-bench" ] && break; sleep 0.1; done
sleep 1  # the socket is there before the outputs are

XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-bench "$bench" fake "$runs"
echo
XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-bench "$bench" fake-amd "$runs"
echo
unset DISPLAY WAYLAND_DISPLAY
xvfb-run -a -s "-screen 0 1920x1080x24" "$bench" real "$runs"
