#!/usr/bin/env bash
# Screenshots of the real window (welcome screen, link code, main screen linked,
# main screen 860 px wide, welcome screen at scale 2) into docs/screenshots/, taken under a private Xvfb
# against the stand-in site, a private keyring and fake probing tools.
#   scripts/screenshots.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
export VOXTANE_BINARY=${VOXTANE_BINARY:-$build_dir/src/shell/voxtane-pc-check}
export VOXTANE_SITE_BINARY=${VOXTANE_SITE_BINARY:-$build_dir/tools/stand_in_site/voxtane-stand-in-site}
for binary in "$VOXTANE_BINARY" "$VOXTANE_SITE_BINARY"; do
    if [ ! -x "$binary" ]; then
        echo "no program at $binary: build it first" \
            "(cmake --build $build_dir --target voxtane-pc-check voxtane-stand-in-site)" >&2
        exit 1
    fi
done
[ -d node_modules/selenium-webdriver ] || npm ci --no-audit --no-fund --loglevel=error

unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
export NO_AT_BRIDGE=1
exec node scripts/screenshots.mjs docs/screenshots
