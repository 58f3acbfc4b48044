#!/usr/bin/env bash
# Installs the Debian and npm packages the program needs, on Debian 12 or 13.
# Safe to run again: it installs only what is missing.
#   bash scripts/install-deps.sh [--run] [--list]
# Without options: everything building, running and testing need. --run: only
# what building and running need (scripts/run.sh), not the test and packaging
# tools. --list: print the Debian packages that would be wanted, one a line,
# and install nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/debian-release.sh

only_run=0
list=0
for argument in "$@"; do
    case $argument in
        --run) only_run=1 ;;
        --list) list=1 ;;
        *) echo "usage: bash scripts/install-deps.sh [--run] [--list]" >&2; exit 2 ;;
    esac
done

run_packages=(
    # build
    g++ cmake ninja-build pkg-config
    libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev
    libcurl4-openssl-dev libsecret-1-dev libsodium-dev
    # the display asked of the compositor and the X server
    libwayland-dev libxcb1-dev libxcb-randr0-dev
    # the program's own run-time helpers
    xdg-utils
    # the accessibility bus every desktop session offers: without its service
    # on the session bus, GTK warns on stderr at each start (Debian 13 leaves
    # it out of a system installed without recommends)
    at-spi2-core
)

test_packages=(
    libgtest-dev libgmock-dev googletest libcpp-httplib-dev
    gnome-keyring dbus dbus-x11 libsecret-tools
    # the desktop's proxy as GNOME keeps it: GIO's resolver for its settings, and their schema
    glib-networking gsettings-desktop-schemas
    xvfb xauth x11-utils webkit2gtk-driver libxtst-dev
    # the window under a Wayland compositor, and a window manager that keeps
    # track of the active window for the one-instance test
    weston openbox
    # what the compositor advertises, read independently; the sandbox's layout
    wayland-utils bubblewrap
    nodejs minisign tzdata git
    "clang-$fuzz_clang" "libclang-rt-$fuzz_clang-dev" clang-format
    desktop-file-utils appstream dpkg-dev file libgtk-3-bin lintian
    # the RPM: rpmbuild writes it, rpmlint checks it, rpm2cpio and cpio unpack it
    rpm rpmlint rpm2cpio cpio
    # the test run in a fresh chroot of another Debian release (scripts/test-in-debian.sh)
    debootstrap
    # the Arch Linux recipe's check (scripts/check-pkgbuild.sh): makepkg, and
    # bsdtar, which it packs with; pacman reads the package it made; ccache,
    # which lets check() reuse the core that build() compiled, and a later
    # run reuse both
    makepkg pacman-package-manager libarchive-tools ccache
    # the site's download tree (scripts/publish.sh) and its check
    # (scripts/test-repositories.sh): apt-ftparchive writes the APT
    # repository, createrepo_c the DNF one, gpg signs both; dnf reads it back
    apt-utils createrepo-c gnupg dnf
)

packages=("${run_packages[@]}")
((only_run)) || packages+=("${test_packages[@]}")
if ((list)); then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
# npm may come from Node.js itself rather than Debian's package. Only the tests
# use it.
((only_run)) || command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The end-to-end tests' WebDriver client, pinned by package-lock.json.
if ((!only_run)) && [ -f package-lock.json ]; then
    if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
        npm ci --no-audit --no-fund --loglevel=error
    fi
fi
