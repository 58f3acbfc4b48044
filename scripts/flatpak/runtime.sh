#!/usr/bin/env bash
# The stand-in for the GNOME runtime and SDK, made of Debian 12 packages
# (Flathub is out of reach here), exported to the Flatpak repository
# $cache/runtime-repo and installed into Flatpak's installation in the cache.
# Both are kept while the package lists and the layout below stay the same.
#   scripts/flatpak/runtime.sh        (as root; scripts/test-flatpak.sh runs it)
source "$(dirname "$0")/common.sh"

# Bumped whenever export_runtime changes, so that a runtime laid out by an
# older script is exported again.
layout_version=4

# What the GNOME runtime offers the program: GTK 3, WebKitGTK 4.1, libsecret,
# libcurl, brotli, Mesa's GL and Vulkan drivers, fonts and the GLib settings.
platform_packages=(
    libgtk-3-0 libwebkit2gtk-4.1-0 libsecret-1-0 libcurl4 libbrotli1
    libgl1-mesa-dri libegl1 libegl-mesa0 libgles2 libglx-mesa0 libvulkan1 mesa-vulkan-drivers
    fonts-dejavu-core fontconfig shared-mime-info gsettings-desktop-schemas glib-networking
    # SVG icons: the window's, and the one appstream-compose renders at build time
    librsvg2-common
    ca-certificates
    # Not in GNOME's runtime: the WebDriver that the checks drive the window with
    webkit2gtk-driver
)
# And what the GNOME SDK adds: compilers, build tools and the headers.
sdk_packages=(
    g++ make cmake ninja-build pkg-config python3 patch elfutils binutils file autoconf automake libtool
    appstream-util desktop-file-utils
    libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libcurl4-openssl-dev libbrotli-dev
    libvulkan-dev libx11-dev libxcb1-dev libxcb-randr0-dev libwayland-dev wayland-protocols
    # flatpak-builder --ccache compiles through the SDK's ccache
    ccache
)

in_tree() {
    chroot "$1" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "${@:2}"
}

# Installs packages into a tree with apt, with /proc and the package cache
# mounted only for that call.
apt_install() {
    local tree=$1 status=0
    shift
    cp /etc/resolv.conf "$tree/etc/resolv.conf"
    mount -t proc proc "$tree/proc"
    mount --bind "$cache/apt-archives" "$tree/var/cache/apt/archives"
    in_tree "$tree" apt-get update -qq &&
        in_tree "$tree" apt-get install -y -qq --no-install-recommends "$@" >/dev/null || status=$?
    umount "$tree/var/cache/apt/archives"
    umount "$tree/proc"
    return "$status"
}

# The platform: Debian's minimal system and the packages above, made by
# mmdebstrap in one go (2.4 minutes here, where debootstrap and then apt took
# 3.4), kept while the package list stays the same. The .deb files come from
# and go back to $cache/apt-archives. Documentation, manual pages and
# translations are left unpacked: no check reads them, and they would only
# lengthen the unpacking and the export.
no_docs=(doc man info locale lintian)
make_platform() {
    local tree=$cache/platform wanted security folder excluded=()
    for folder in "${no_docs[@]}"; do excluded+=("--dpkgopt=path-exclude=/usr/share/$folder/*"); done
    wanted=$(printf '%s\n' "${platform_packages[@]}")
    [ "$(cat "$tree.packages" 2>/dev/null)" != "$wanted" ] || return 0
    log "mmdebstrap bookworm and the packages of the platform, from $mirror"
    rm -rf "$tree" "$tree.packages" "$cache/base"
    security=$(dirname "$mirror")/debian-security
    mmdebstrap --quiet --variant=minbase --include="$(IFS=,; echo "${platform_packages[*]}")" \
        "${excluded[@]}" --dpkgopt=force-unsafe-io \
        --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
        --setup-hook="sync-in $cache/apt-archives /var/cache/apt/archives" \
        --skip=download/empty --customize-hook="sync-out /var/cache/apt/archives $cache/apt-archives" \
        bookworm "$tree" "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
        "deb $security bookworm-security main"
    # No service starts when the SDK's packages are installed.
    printf '#!/bin/sh\nexit 101\n' >"$tree/usr/sbin/policy-rc.d"
    chmod 755 "$tree/usr/sbin/policy-rc.d"
    printf '%s\n' "$wanted" >"$tree.packages"
}

# A tree made from $2 with the packages after it, kept while its package list
# and the tree it is made from stay the same; without documentation either.
make_tree() {
    local tree=$cache/$1 from=$cache/$2 wanted
    shift 2
    wanted=$(cat "$from.packages" 2>/dev/null; echo "-- $(basename "$tree")"; printf '%s\n' "$@")
    [ "$(cat "$tree.packages" 2>/dev/null)" != "$wanted" ] || return 0
    log "installing the packages of $(basename "$tree")"
    rm -rf "$tree" "$tree.packages"
    cp -a "$from" "$tree"
    rm -f "$tree/.complete"
    printf 'path-exclude=/usr/share/%s/*\n' "${no_docs[@]}" >"$tree/etc/dpkg/dpkg.cfg.d/no-docs"
    apt_install "$tree" "$@"
    printf '%s\n' "$wanted" >"$tree.packages"
}

# Lays a Debian tree out as a Flatpak runtime: /usr becomes files/, /etc
# goes to files/etc (Flatpak shows it as the sandbox's /etc), and the
# metadata names the runtime and its SDK.
export_runtime() {
    local tree=$1 id=$2 out=$3
    rm -rf "$out"
    mkdir -p "$out"
    # Hard links: the export only reads the files, and each file changed
    # below is replaced rather than written to.
    cp -al "$tree/usr" "$out/files"
    cp -al "$tree/etc" "$out/files/etc"
    # Flatpak provides these in the sandbox.
    rm -f "$out/files/etc/resolv.conf" "$out/files/etc/machine-id" "$out/files/etc/ld.so.cache"
    # flatpak-builder builds under LC_ALL=en_US.utf8, which GNOME's SDK has;
    # Debian's C.UTF-8 stands in for it.
    ln -s C.utf8 "$out/files/lib/locale/en_US.utf8"
    # Flatpak makes each sandbox's library cache with the runtime's
    # bin/ldconfig, which Debian keeps in sbin.
    [ -e "$out/files/bin/ldconfig" ] || ln -s ../sbin/ldconfig "$out/files/bin/ldconfig"
    # That cache is made from the runtime's ld.so.conf alone (its .d folder
    # is not there then), so the program's own libraries go in the file.
    rm -f "$out/files/etc/ld.so.conf"
    printf 'include /run/flatpak/ld.so.conf.d/app-*.conf\n/app/lib\ninclude /etc/ld.so.conf.d/*.conf\n' \
        >"$out/files/etc/ld.so.conf"
    # A Debian os-release would hide the difference the scan must see between
    # the runtime and the host, so the runtime names itself as GNOME's does.
    rm -f "$out/files/etc/os-release" "$out/files/lib/os-release"
    cat >"$out/files/lib/os-release" <<EOF
NAME="Voxtane Test Runtime"
VERSION="$branch (Flatpak runtime)"
VERSION_ID="$branch"
ID=org.voxtane.test
PRETTY_NAME="Voxtane Test Runtime $branch (Flatpak runtime)"
EOF
    ln -s ../lib/os-release "$out/files/etc/os-release"
    cat >"$out/metadata" <<EOF
[Runtime]
name=$id
runtime=$platform_id/x86_64/$branch
sdk=$sdk_id/x86_64/$branch
EOF
}

build_runtimes() {
    mkdir -p "$cache/apt-archives/partial"
    make_platform
    make_tree sdk platform "${sdk_packages[@]}"
    log "exporting the runtime and the SDK"
    local work=$cache/export
    rm -rf "$work" "$cache/runtime-repo"
    export_runtime "$cache/platform" "$platform_id" "$work/platform"
    export_runtime "$cache/sdk" "$sdk_id" "$work/sdk"
    # An uncompressed repository: compressing 2 GB of runtime and unpacking it
    # again on installation took ten minutes; this one is written in seconds,
    # and the installation, of the same kind, takes its files as hard links.
    ostree init --mode=bare-user-only --repo="$cache/runtime-repo"
    flatpak build-export --runtime --files=files "$cache/runtime-repo" "$work/platform" "$branch" >/dev/null
    flatpak build-export --runtime --files=files "$cache/runtime-repo" "$work/sdk" "$branch" >/dev/null
    rm -rf "$work"
    runtime_stamp >"$cache/runtime-repo/.voxtane-runtime"
}

# What the exported runtime was made from: the package lists and this
# script's way of laying them out.
runtime_stamp() {
    printf '%s\n' "$layout_version" "${platform_packages[@]}" -- "${sdk_packages[@]}"
}

if [ "$(cat "$cache/runtime-repo/.voxtane-runtime" 2>/dev/null)" != "$(runtime_stamp)" ]; then
    build_runtimes
else
    log "runtime and SDK cached in $cache/runtime-repo"
fi

log "installing the runtime and the SDK"
flatpak --user remote-add --if-not-exists --no-gpg-verify voxtane-test-runtime "$cache/runtime-repo"
flatpak --user install --or-update -y --noninteractive voxtane-test-runtime \
    "$platform_id//$branch" "$sdk_id//$branch" >/dev/null
