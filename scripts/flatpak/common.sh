# What the steps of the Flatpak check share; sourced by scripts/test-flatpak.sh
# and by each step in this folder, which can also be run on its own (as root):
#   scripts/flatpak/runtime.sh   the stand-in runtime and SDK, installed
#   scripts/flatpak/build.sh     the program, built from the Flathub manifest and installed
#   scripts/flatpak/checks.sh    the checks in the sandbox
# The first script of a run installs the tools and takes the cache's lock; the
# steps it starts inherit both.
set -euo pipefail
# The runtime is made with mmdebstrap and chroot, and the checks run as a user
# of their own.
if [ "$(id -u)" -ne 0 ]; then
    exec sudo env VOXTANE_FLATPAK_CACHE="${VOXTANE_FLATPAK_CACHE:-}" VOXTANE_DEBIAN_MIRROR="${VOXTANE_DEBIAN_MIRROR:-}" \
        VOXTANE_SITE_BINARY="${VOXTANE_SITE_BINARY:-}" bash "$0" "$@"
fi
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

cache=${VOXTANE_FLATPAK_CACHE:-/var/cache/voxtane-flatpak}
mirror=${VOXTANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
branch=50
platform_id=com.voxtane.Test.Platform
sdk_id=com.voxtane.Test.Sdk
app_id=com.voxtane.pccheck
# Flatpak's installation of the runtime, the SDK and the program is cached
# too: installing a runtime again on every run would cost minutes.
export FLATPAK_USER_DIR=$cache/installation

if [ -z "${VOXTANE_FLATPAK_STARTED:-}" ]; then
    VOXTANE_FLATPAK_STARTED=$(date +%s)
    export VOXTANE_FLATPAK_STARTED
    # What the README's test command installs (the node modules that drive
    # the window among them), then this check's own tools: the sandbox check
    # is a step of its own, and a desktop without Flatpak needs none of them.
    bash scripts/install-deps.sh
    flatpak_tools=(flatpak flatpak-builder elfutils ostree python3-yaml xdg-desktop-portal xdg-desktop-portal-gtk
        mmdebstrap)
    missing=()
    for tool in "${flatpak_tools[@]}"; do
        dpkg-query -W -f='${Status}' "$tool" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$tool")
    done
    [ ${#missing[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    mkdir -p "$cache"
    exec 9>"$cache/.lock"
    flock 9
fi

log() { printf '\n---- %s (%d s)\n' "$*" $(($(date +%s) - VOXTANE_FLATPAK_STARTED)); }
