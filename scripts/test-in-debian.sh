#!/usr/bin/env bash
# Runs the README's test command in a fresh chroot of another Debian release,
# on a clean clone of this checkout's last commit (uncommitted changes are not
# part of it), or installs a built .deb there and starts it.
#   scripts/test-in-debian.sh RELEASE [test.sh options...]
#   scripts/test-in-debian.sh RELEASE --install-package FILE.deb [--repository-check SITES]
# --repository-check then installs the program again from the APT repository
# of trees made by scripts/publish.sh, served over loopback, and updates it
# (scripts/check-apt-repository.sh says how).
# RELEASE is a code name or number: bookworm or 12, trixie or 13.
#
# The chroots live outside the clone, in $VOXTANE_CHROOTS
# (/var/cache/voxtane-chroots): <release>/base is what debootstrap made, kept
# untouched; <release>/test is a copy of it where the test command's
# set-up installs its packages, reused by the next run; the package check
# works in a throwaway copy of the base, so the .deb meets a fresh system.
# Downloaded packages are kept in <release>/apt-archives for every run.
# Needs root (debootstrap, chroot, mount); everything mounted is unmounted
# again, and everything started in the chroot is ended, also on failure.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: scripts/test-in-debian.sh RELEASE [test.sh options...]" >&2
    echo "       scripts/test-in-debian.sh RELEASE --install-package FILE.deb [--repository-check SITES]" >&2
    exit 2
}
[ $# -ge 1 ] || usage
case $1 in
    12 | bookworm) release=bookworm ;;
    13 | trixie) release=trixie ;;
    *) usage ;;
esac
shift
package= sites=
if [ "${1:-}" = --install-package ]; then
    case $# in
        2) ;;
        4) [ "$3" = --repository-check ] || usage
           sites=$(realpath "$4")
           [ -d "$sites/n/apt" ] || { echo "no published trees in $4" >&2; exit 1; } ;;
        *) usage ;;
    esac
    package=$(realpath "$2")
    [ -f "$package" ] || { echo "no package at $2" >&2; exit 1; }
fi
if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$0" "$release" "$@"
fi
command -v debootstrap >/dev/null || bash scripts/install-deps.sh

mirror=${VOXTANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
home=${VOXTANE_CHROOTS:-/var/cache/voxtane-chroots}/$release
mkdir -p "$home/apt-archives/partial"
# One run at a time per release: a second waits instead of sharing the chroot.
exec 9>"$home/.lock"
flock 9

log() { printf '\n---- %s\n' "$*"; }

# The base system, made once. A half-made one (an interrupted debootstrap) is
# made again rather than reused.
if [ ! -e "$home/base/.complete" ]; then
    log "debootstrap $release from $mirror"
    rm -rf "$home/base"
    debootstrap --variant=minbase --include=ca-certificates "$release" "$home/base" "$mirror"
    security=$(dirname "$mirror")/debian-security
    cat >"$home/base/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb $security $release-security main
EOF
    # No service starts inside the chroot when a package is installed.
    printf '#!/bin/sh\nexit 101\n' >"$home/base/usr/sbin/policy-rc.d"
    chmod 755 "$home/base/usr/sbin/policy-rc.d"
    # A throwaway system: dpkg need not sync every file it unpacks.
    echo force-unsafe-io >"$home/base/etc/dpkg/dpkg.cfg.d/unsafe-io"
    # The session bus and GLib want a machine id, which debootstrap leaves empty.
    tr -d - </proc/sys/kernel/random/uuid >"$home/base/etc/machine-id"
    touch "$home/base/.complete"
fi

# Ends whatever runs with its root at or below $1 (a keyring, a bus, a
# portal) and unmounts everything at or below it, the deepest first; lazily
# when still busy. Fails if anything stays mounted.
release() {
    local tree=$1 target
    # find complains of processes that end while it looks: not a failure.
    { find /proc -mindepth 2 -maxdepth 2 -name root -printf '%h %l\n' 2>/dev/null || true; } |
        awk -v root="$tree" '$2 == root || index($2, root "/") == 1 { sub("/proc/", "", $1); print $1 }' |
        while read -r pid; do
            echo "ending what a run left running: $pid $(cat "/proc/$pid/comm" 2>/dev/null)" >&2
            kill -KILL "$pid" 2>/dev/null
        done
    sleep 0.5
    while read -r target; do
        [[ $target == "$tree" || $target == "$tree"/* ]] || continue
        umount "$target" 2>/dev/null || umount -l "$target"
    done < <(findmnt -rn -o TARGET | sort -r)
    if findmnt -rn -o TARGET | grep -q "^$tree\(/\|\$\)"; then
        echo "still mounted at or below $tree:" >&2
        findmnt -rn -o TARGET | grep "^$tree\(/\|\$\)" >&2
        return 1
    fi
}

root=
throwaway=
server=
cleanup() {
    local status=$?
    set +e
    [ -z "$server" ] || { kill "$server"; wait "$server"; } 2>/dev/null
    # What this script mounted, and anything mounted in the chroot during
    # the run (a FUSE file system of the document portal, say).
    if [ -n "$root" ]; then
        release "$root" || status=1
    fi
    [ -z "$throwaway" ] || rm -rf --one-file-system "$throwaway"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Mounts what programs in the chroot need of the kernel and the devices. The
# bound trees are slaves: nothing mounted inside reaches the host's own.
enter() {
    root=$1
    # A run cut short (killed with its session, say) had no chance to clean up.
    if findmnt -rn -o TARGET | grep -q "^$root\(/\|\$\)"; then
        echo "cleaning up after a run that was cut short in $root" >&2
        release "$root"
    fi
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # The certificate authorities this machine was given trust in (a network
    # that inspects https, say) are trusted inside too, also by node and npm.
    if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
        cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
        chroot "$root" update-ca-certificates >/dev/null
    fi
    # The chroot's "/" is a mount of its own, as on a real system: the fault
    # tests make their mounts private with a change to "/", which the kernel
    # refuses on a folder that is not a mount point.
    mount --bind "$root" "$root"
    mount --make-private "$root"
    mount -t proc proc "$root/proc"
    for tree in sys dev; do
        mount --rbind "/$tree" "$root/$tree"
        mount --make-rslave "$root/$tree"
    done
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmp "$root/tmp"
    mount --bind "$home/apt-archives" "$root/var/cache/apt/archives"
}

# Runs a command in the chroot as root with a clean environment.
in_chroot() {
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}" VOXTANE_ALLOW_SKIPS="${VOXTANE_ALLOW_SKIPS:-0}" \
        NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt DEBIAN_FRONTEND=noninteractive "$@"
}

if [ -n "$package" ]; then
    throwaway=$(mktemp -d "$home/package.XXXXXX")
    log "copying the base system for the package check"
    cp -a "$home/base/." "$throwaway/"
    enter "$throwaway"
    cp "$package" "$root/tmp/"
    cp scripts/check-installed-package.sh "$root/tmp/"
    log "installing $(basename "$package") with apt on $release"
    in_chroot bash /tmp/check-installed-package.sh "/tmp/$(basename "$package")"
    if [ -n "$sites" ]; then
        log "the APT repository of $sites, served on loopback"
        cp -a "$sites" "$root/srv/voxtane-sites"
        mkdir "$root/srv/www"
        # The trees name the address they are served at.
        port=$(sed -n 's|^URIs: http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$sites/n/apt/voxtane.sources")
        [ -n "$port" ] || { echo "the trees in $sites are not for 127.0.0.1" >&2; exit 1; }
        /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$root/srv/www" "$port" >"$root/srv/http.log" 2>&1 &
        server=$!
        for _ in $(seq 50); do
            /usr/bin/python3 -c 'import socket,sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' "$port" 2>/dev/null && break
            sleep 0.1
        done
        cp scripts/check-apt-repository.sh "$root/tmp/"
        in_chroot bash /tmp/check-apt-repository.sh /srv/voxtane-sites /srv/www
    fi
    exit 0
fi

if [ ! -e "$home/test/.complete" ]; then
    log "copying the base system for the test runs"
    rm -rf "$home/test"
    cp -a "$home/base" "$home/test.partial"
    mv "$home/test.partial" "$home/test"
fi
enter "$home/test"

commit=$(git rev-parse HEAD)
log "clean clone of $commit"
rm -rf "$root/root/voxtane"
git clone --quiet --no-checkout "$(git rev-parse --path-format=absolute --git-common-dir)" "$root/root/voxtane"
git -C "$root/root/voxtane" checkout --quiet --detach "$commit"

log "bash scripts/test.sh $* on $release"
in_chroot bash -c 'cd /root/voxtane && exec bash scripts/test.sh "$@"' test.sh "$@"
left_mounted=$(findmnt -rn -o TARGET | grep -E "^$root/(tmp|root)/" || true)
[ -z "$left_mounted" ] || { printf 'the tests left mounted:\n%s\n' "$left_mounted" >&2; exit 1; }
