#!/usr/bin/env bash
# Builds the program as a Flatpak from packaging/flatpak/com.voxtane.pccheck.yml
# and runs it in a real Flatpak sandbox: bubblewrap, the session's portals
# (OpenURI, Secret, and the Flatpak portal that spawns WebKit's web processes),
# under Xvfb and a private session bus.
#   scripts/test-flatpak.sh [--repo DIR]
# --repo DIR leaves the local Flatpak repository (runtime, SDK and program) in
# DIR, to be installed and tried by hand:
#   flatpak --user remote-add --no-gpg-verify voxtane-test DIR
#   flatpak --user install voxtane-test com.voxtane.pccheck
#
# Flathub is out of reach here, so the GNOME runtime and SDK are stood in for
# by a runtime and an SDK made of Debian 12 packages, cached in
# $VOXTANE_FLATPAK_CACHE (/var/cache/voxtane-flatpak) like the test chroots.
# The manifest built is the Flathub one with only the runtime's names and the
# sources' locations changed: the same modules, build options and finish-args.
# The sources are Debian's source packages of the same releases, whose
# upstream archives carry the sha256 the Flathub manifest pins.
# Needs root for debootstrap and chroot.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD

repo_out=
case "${1:-}" in
    --repo)
        [ $# -eq 2 ] || { echo "usage: scripts/test-flatpak.sh [--repo DIR]" >&2; exit 2; }
        repo_out=$(realpath -m "$2")
        ;;
    "") ;;
    *) echo "usage: scripts/test-flatpak.sh [--repo DIR]" >&2; exit 2 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$0" "$@"
fi
# What the README's test command installs (the node modules that drive the
# window among them), then this check's own tools: the sandbox check is a step
# of its own, and a desktop without Flatpak needs none of them.
bash scripts/install-deps.sh
flatpak_tools=(flatpak flatpak-builder elfutils ostree python3-yaml xdg-desktop-portal xdg-desktop-portal-gtk mmdebstrap)
missing=()
for tool in "${flatpak_tools[@]}"; do
    dpkg-query -W -f='${Status}' "$tool" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$tool")
done
[ ${#missing[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

cache=${VOXTANE_FLATPAK_CACHE:-/var/cache/voxtane-flatpak}
mirror=${VOXTANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9

log() { printf '\n---- %s (%d s)\n' "$*" "$SECONDS"; }

# Bumped whenever export_runtime changes, so that a runtime laid out by an
# older script is exported again.
layout_version=4
branch=50
platform_id=com.voxtane.Test.Platform
sdk_id=com.voxtane.Test.Sdk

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

# Flatpak keeps its installation of the runtime, the SDK and the program in the
# cache too: installing a runtime again on every run would cost minutes.
export FLATPAK_USER_DIR=$cache/installation
log "installing the runtime and the SDK"
flatpak --user remote-add --if-not-exists --no-gpg-verify voxtane-test-runtime "$cache/runtime-repo"
flatpak --user install --or-update -y --noninteractive voxtane-test-runtime \
    "$platform_id//$branch" "$sdk_id//$branch" >/dev/null

scratch=$(mktemp -d /tmp/voxtane-flatpak-XXXXXX)
xvfb=
cleanup() {
    local status=$?
    set +e
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null
    rm -rf --one-file-system "$scratch"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The modules' sources: Debian's source packages of the very releases the
# manifest pins. Debian's upstream archive must be the pinned one byte for
# byte (the manifest generator checks each sha256), so what is built here is
# what Flathub builds.
declare -A debian_source=(
    [libsodium]=libsodium [nlohmann-json]=nlohmann-json3 [amdgpu-ids]=libdrm [vulkaninfo]=vulkan-tools
)
apt_sources=$cache/apt-sources
if [ ! -e "$apt_sources/.complete" ]; then
    log "fetching Debian's source packages of the modules"
    rm -rf "$apt_sources"
    mkdir -p "$apt_sources/lists/partial" "$apt_sources/cache/archives/partial" "$apt_sources/parts" "$apt_sources/files"
    security=$(dirname "$mirror")/debian-security
    printf 'deb-src %s bookworm main\ndeb-src %s bookworm-security main\n' "$mirror" "$security" >"$apt_sources/sources.list"
    cat >"$apt_sources/apt.conf" <<EOF
Dir::Etc::SourceList "$apt_sources/sources.list";
Dir::Etc::SourceParts "$apt_sources/parts";
Dir::State::Lists "$apt_sources/lists";
Dir::Cache "$apt_sources/cache";
APT::Sandbox::User "root";
EOF
    APT_CONFIG=$apt_sources/apt.conf apt-get update -qq
    (cd "$apt_sources/files" && APT_CONFIG=$apt_sources/apt.conf apt-get source --download-only -qq "${debian_source[@]}")
    touch "$apt_sources/.complete"
fi
sources_table=$scratch/sources.tsv
for module in "${!debian_source[@]}"; do
    archive=$(find "$apt_sources/files" -name "${debian_source[$module]}_*.orig.tar.*" ! -name '*.asc' | head -n 1)
    [ -n "$archive" ] || { echo "no Debian source archive for $module" >&2; exit 1; }
    printf '%s\t%s\n' "$module" "$archive" >>"$sources_table"
done

# The program as committed: a clean clone of this checkout's last commit. It
# and the test manifest keep their places from run to run: flatpak-builder
# files its cache of built modules under the manifest's path.
build_input=$cache/build-input
rm -rf "$build_input"
mkdir -p "$build_input"
commit=$(git rev-parse HEAD)
git clone --quiet --no-checkout "$(git rev-parse --path-format=absolute --git-common-dir)" "$build_input/source"
git -C "$build_input/source" checkout --quiet --detach "$commit"

log "the test manifest, from packaging/flatpak/com.voxtane.pccheck.yml"
python3 - packaging/flatpak/com.voxtane.pccheck.yml "$sources_table" "$build_input/source" \
    "$platform_id" "$sdk_id" "$build_input/com.voxtane.pccheck.json" <<'EOF'
import hashlib, json, sys, yaml
manifest_file, table_file, program_source, platform, sdk, out = sys.argv[1:]
manifest = yaml.safe_load(open(manifest_file))
local = dict(line.rstrip("\n").split("\t") for line in open(table_file))
# Only the runtime's names and the sources' locations change.
manifest["runtime"], manifest["sdk"] = platform, sdk
for module in manifest["modules"]:
    for source in module["sources"]:
        if source["type"] == "archive":
            path = local[module["name"]]
            digest = hashlib.sha256(open(path, "rb").read()).hexdigest()
            if digest != source["sha256"]:
                sys.exit(f"{path} is not the archive the manifest pins for {module['name']}: sha256 {digest}")
            del source["url"]
            source["path"] = path
        elif source["type"] == "dir":
            source["path"] = program_source
        else:
            sys.exit(f"{module['name']}: no local stand-in for a {source['type']} source")
json.dump(manifest, open(out, "w"), indent=2)
EOF

log "flatpak-builder"
# The builder's state, kept in the cache, holds each module's last build, keyed
# by the SDK and the module's manifest and sources, and a ccache for the
# modules that must build again.
flatpak-builder --user --force-clean --disable-rofiles-fuse --ccache --rebuild-on-sdk-change \
    --state-dir="$cache/builder-state" --repo="$cache/app-repo" \
    "$scratch/build" "$build_input/com.voxtane.pccheck.json"
flatpak --user remote-add --if-not-exists --no-gpg-verify voxtane-test-app "$cache/app-repo"
flatpak --user install --or-update -y --noninteractive voxtane-test-app com.voxtane.pccheck >/dev/null
# A build of the same commit leaves the installed program as it was.
flatpak --user update -y --noninteractive com.voxtane.pccheck >/dev/null

if [ -n "$repo_out" ]; then
    log "the repository with the runtime, the SDK and the program, in $repo_out"
    rm -rf "$repo_out"
    ostree init --mode=archive-z2 --repo="$repo_out"
    ostree pull-local --repo="$repo_out" "$cache/runtime-repo"
    ostree pull-local --repo="$repo_out" "$cache/app-repo"
    flatpak build-update-repo "$repo_out" >/dev/null
fi

# The stand-in site, built here unless VOXTANE_SITE_BINARY names one already
# built (CI's test stage leaves one in build/).
site_binary=${VOXTANE_SITE_BINARY:-}
if [ -z "$site_binary" ]; then
    log "the stand-in site, built on this machine"
    cmake -S . -B build-flatpak -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXTANE_BUILD_TESTS=OFF \
        -DVOXTANE_BUILD_SHELL=OFF -DVOXTANE_BUILD_STAND_IN_SITE=ON >/dev/null
    cmake --build build-flatpak --target voxtane-stand-in-site >/dev/null
    site_binary=build-flatpak/tools/stand_in_site/voxtane-stand-in-site
fi

# The checks run as an ordinary user, as on a desktop. (As root, WebKit in the
# sandbox gives its threads real-time priority by itself, under the CPU time
# limit of 0 it read from the absent RealtimeKit, and the kernel kills the
# program within seconds.) That user reads the installation, and runs a copy
# of the checks, their node modules and the site in $scratch.
checker=voxtane-flatpak
id -u "$checker" >/dev/null 2>&1 ||
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$checker"
chmod 755 "$scratch" "$FLATPAK_USER_DIR"
mkdir "$scratch/checks"
cp -a tests ui package.json node_modules "$scratch/checks/"
cp "$site_binary" "$scratch/checks/voxtane-stand-in-site"

# The desktop the sandbox meets: Xvfb, a private session bus whose portals
# (xdg-desktop-portal with its GTK back end, gnome-keyring's Secret portal,
# the Flatpak portal) start on demand, and an unlocked keyring. The desktop's
# own files go to $scratch/desktop, not HOME, so that whatever lands in HOME
# came through the sandbox.
mkdir -m 700 "$scratch/home" "$scratch/runtime"
mkdir -p "$scratch/desktop/data/applications" "$scratch/desktop/config" "$scratch/desktop/cache"
browser_log=$scratch/desktop/opened-addresses.log
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> %s\n' "$browser_log" >"$scratch/browser.sh"
chmod 755 "$scratch/browser.sh"
cat >"$scratch/desktop/data/applications/voxtane-test-browser.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Test Browser
Exec=$scratch/browser.sh %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
EOF
cat >"$scratch/desktop/config/mimeapps.list" <<EOF
[Default Applications]
x-scheme-handler/http=voxtane-test-browser.desktop
x-scheme-handler/https=voxtane-test-browser.desktop
EOF
chown -R "$checker:" "$scratch/home" "$scratch/runtime" "$scratch/desktop"

# Xvfb writes its display number to descriptor 8 once it takes clients.
Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp 8>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 300); do
    grep -q '^[0-9]' "$scratch/display" 2>/dev/null && break
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb failed: $(cat "$scratch/xvfb.log")" >&2; exit 1; }
    sleep 0.1
done
display_number=$(head -n 1 "$scratch/display")
[ -n "$display_number" ] || { echo "Xvfb did not start" >&2; exit 1; }

log "checks in the sandbox"
# In a PID namespace of their own: whatever the session started (the keyring,
# the portals, a sandbox a failed check left running) ends with it.
(cd "$scratch/checks" && unshare --pid --mount-proc --fork --kill-child runuser -u "$checker" -- env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
    HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/desktop/data" \
    XDG_CONFIG_HOME="$scratch/desktop/config" XDG_CACHE_HOME="$scratch/desktop/cache" \
    XDG_CURRENT_DESKTOP=GNOME DISPLAY=":$display_number" FLATPAK_USER_DIR="$FLATPAK_USER_DIR" \
    VOXTANE_SITE_BINARY="$scratch/checks/voxtane-stand-in-site" VOXTANE_BROWSER_LOG="$browser_log" \
    dbus-run-session -- sh -c '
        printf "pw\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
        exec node --test tests/flatpak/sandbox.test.mjs')
log "done"
