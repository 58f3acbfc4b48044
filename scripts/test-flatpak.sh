#!/usr/bin/env bash
# Builds the program as a Flatpak from packaging/flatpak/com.voxtane.pccheck.yml
# and runs it in a real Flatpak sandbox: bubblewrap, the session's portals
# (OpenURI, Secret, and the Flatpak portal), under Xvfb and a private session
# bus, as an ordinary user.
#   scripts/test-flatpak.sh [--repo DIR]
# --repo DIR leaves the local Flatpak repository (runtime, SDK and program) in
# DIR, to be installed and tried by hand:
#   flatpak --user remote-add --no-gpg-verify voxtane-test DIR
#   flatpak --user install voxtane-test com.voxtane.pccheck
#
# Flathub is out of reach here, so the GNOME runtime and SDK are stood in for
# by a runtime and an SDK made of Debian 12 packages, cached with everything
# else in $VOXTANE_FLATPAK_CACHE (/var/cache/voxtane-flatpak). The manifest
# built is the Flathub one with only the runtime's names and the sources'
# locations changed: the same modules, build options and finish-args. The
# sources are Debian's source packages of the same releases, whose upstream
# archives carry the sha256 the Flathub manifest pins. VOXTANE_SITE_BINARY
# names an already built stand-in site; without it, one is built in
# build-flatpak/.
#
# Its three steps, in scripts/flatpak/, each with a job of its own:
#   runtime.sh   the stand-in runtime and SDK, exported and installed
#   build.sh     the program, built with flatpak-builder and installed
#   checks.sh    tests/flatpak/sandbox.test.mjs against the installed program
# Needs root: mmdebstrap and chroot make the runtime, and the checks run as the
# system user voxtane-flatpak, made if missing.
case "${1:-}" in
    --repo) [ $# -eq 2 ] || { echo "usage: scripts/test-flatpak.sh [--repo DIR]" >&2; exit 2; } ;;
    "") ;;
    *) echo "usage: scripts/test-flatpak.sh [--repo DIR]" >&2; exit 2 ;;
esac
source "$(dirname "$0")/flatpak/common.sh"

bash scripts/flatpak/runtime.sh
bash scripts/flatpak/build.sh "$@"
bash scripts/flatpak/checks.sh
