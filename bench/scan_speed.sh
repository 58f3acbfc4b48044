#!/usr/bin/env bash
# Wall time of `voxtane-pc-check --scan` against two common system summary
# tools, measured in the same invocation on the same machine, as ratios.
#
#   bench/scan_speed.sh [path/to/voxtane-pc-check] [runs]
#
# Without a path it uses build/src/shell/voxtane-pc-check, else the window-free
# build/bench/voxtane-scan (cmake --build build --target bench), which prints
# the same snapshot. neofetch and inxi are installed with apt when missing.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
runs="${2:-7}"

scan_command=()
if [[ $# -ge 1 && -n "$1" ]]; then
    scan_command=("$1" --scan)
elif [[ -x "$here/build/src/shell/voxtane-pc-check" ]]; then
    scan_command=("$here/build/src/shell/voxtane-pc-check" --scan)
elif [[ -x "$here/build/bench/voxtane-scan" ]]; then
    scan_command=("$here/build/bench/voxtane-scan")
else
    echo "no scan binary: build voxtane-pc-check, or run: cmake --build build --target bench" >&2
    exit 1
fi

missing=()
command -v neofetch >/dev/null || missing+=(neofetch)
command -v inxi >/dev/null || missing+=(inxi)
if [[ ${#missing[@]} -gt 0 ]]; then
    sudo_if_needed=()
    [[ $(id -u) -ne 0 ]] && sudo_if_needed=(sudo)
    "${sudo_if_needed[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_if_needed[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Median wall time in milliseconds of `runs` runs, output discarded.
median_ms() {
    local times=()
    for ((i = 0; i < runs; i++)); do
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1 || true
        end=$(date +%s%N)
        times+=($(((end - start) / 1000000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

# One warm-up run each, so that no tool pays for a cold disk cache alone.
"${scan_command[@]}" >/dev/null 2>&1 || true
neofetch --stdout >/dev/null 2>&1 || true
inxi -b >/dev/null 2>&1 || true

scan_ms=$(median_ms "${scan_command[@]}")
neofetch_ms=$(median_ms neofetch --stdout)
inxi_ms=$(median_ms inxi -b)

echo "runs each: $runs (median wall time)"
printf '%-28s %6d ms\n' "${scan_command[*]}" "$scan_ms" "neofetch --stdout" "$neofetch_ms" "inxi -b" "$inxi_ms"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }'; }
echo "scan / neofetch: $(ratio "$scan_ms" "$neofetch_ms")"
echo "scan / inxi:     $(ratio "$scan_ms" "$inxi_ms")"
