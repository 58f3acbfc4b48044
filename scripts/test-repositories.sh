#!/usr/bin/env bash
# Checks that each family's own updater brings the next version from the tree
# that scripts/publish.sh writes, over loopback (127.0.0.1) only, with
# throwaway keys:
#   - version N is the .deb given and an RPM of the same build; version N+1
#     is the same build packaged again by cpack with the next patch version
#     (no compile);
#   - publish N, then N+1 into the same tree; copies of the N+1 tree with one
#     byte of a signed index changed, or signed by another key, or unsigned;
#   - DNF (Debian's dnf 4, with the published voxtane.repo: repo_gpgcheck=1)
#     lists N, then N+1, as the newest, and refuses the changed trees; the
#     RPMs' own signatures verify with the published key (gpgcheck=1);
#   - APT, in a fresh Debian 13 (scripts/test-in-debian.sh
#     --install-package DEB --repository-check): check-installed-package.sh,
#     then check-apt-repository.sh;
#   - Arch: makepkg --verifysource fetches the tree's source archive and checks
#     its sha256 and its signature against the signing key.
#   scripts/test-repositories.sh FILE.deb [BUILD_DIR]
# BUILD_DIR (build) is the tree the .deb was packaged from by cpack.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: scripts/test-repositories.sh FILE.deb [BUILD_DIR]" >&2; exit 2; }
deb=$(realpath "$1")
build=$(realpath "${2:-build}")
cd "$(dirname "$0")/.."
command -v dnf >/dev/null && command -v createrepo_c >/dev/null && command -v apt-ftparchive >/dev/null ||
    bash scripts/install-deps.sh

stage_name='' stage_started=$SECONDS
stage() {
    [ -z "$stage_name" ] || printf '(%s: %d s)\n' "$stage_name" $((SECONDS - stage_started))
    stage_name=$* stage_started=$SECONDS
    printf '\n==== %s\n' "$*"
}
fail() { echo "test-repositories: $*" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/voxtane-repositories-XXXXXX")
chmod 755 "$scratch"
server=
cleanup() {
    [ -z "$server" ] || { kill "$server"; wait "$server"; } 2>/dev/null
    # gpg, dnf and makepkg leave an agent running for each key folder.
    find "$scratch" \( -name S.gpg-agent -o -name pubring.kbx \) -printf '%h\n' 2>/dev/null | sort -u | while read -r home; do
        owner=$(stat -c %U "$home")
        runuser -u "$owner" -- gpgconf --homedir "$home" --kill gpg-agent 2>/dev/null ||
            gpgconf --homedir "$home" --kill gpg-agent 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

n=$(dpkg-deb -f "$deb" Version)
n1=${n%.*}.$((${n##*.} + 1))
stage "packages: $n as built, $n1 packaged again by cpack"
mkdir "$scratch/packages"
(cd "$scratch/packages" && cpack --config "$build/CPackConfig.cmake" -G RPM -B "$scratch/packages/n" >/dev/null)
for generator in DEB RPM; do
    (cd "$scratch/packages" && cpack --config "$build/CPackConfig.cmake" -G $generator -R "$n1" -B "$scratch/packages/n1" >/dev/null)
done
rpm_n=$(ls "$scratch"/packages/n/*.rpm) rpm_n1=$(ls "$scratch"/packages/n1/*.rpm) deb_n1=$(ls "$scratch"/packages/n1/*.deb)
[ "$(rpm -qp --qf '%{VERSION}' "$rpm_n1" 2>/dev/null)" = "$n1" ] || fail "the second RPM is not $n1"
[ "$(dpkg-deb -f "$deb_n1" Version)" = "$n1" ] || fail "the second .deb is not $n1"

# A free port, named in the trees: each family's files point there.
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
site=http://127.0.0.1:$port

stage "publish $n, then $n1, with throwaway keys"
sites=$scratch/sites
mkdir "$sites"
bash scripts/publish.sh --out "$scratch/tree" --site-url "$site" --test-keys "$scratch/keys" \
    --deb "$deb" --rpm "$rpm_n" --source-ref HEAD --binary "$build/src/shell/voxtane-pc-check"
cp -a "$scratch/tree" "$sites/n"
# updates/: the program signed for its own update, the way it checks it
# (tests/e2e/update.test.mjs installs such a package over a running copy).
minisign -VH -q -p "$sites/n/updates/minisign.pub" -m "$sites/n/updates/voxtane-pc-check-$n-linux-x86_64" ||
    fail "updates/ holds no package signed by its published key"
grep -q "\"url\": \"$site/updates/voxtane-pc-check-$n-linux-x86_64\"" "$sites/n/updates/latest.json" ||
    fail "updates/latest.json does not name the package at $site/updates/"
bash scripts/publish.sh --out "$scratch/tree" --site-url "$site" --test-keys "$scratch/keys" \
    --deb "$deb_n1" --rpm "$rpm_n1"
cp -a "$scratch/tree" "$sites/n1"

# The trees a man in the middle, or a broken mirror, would serve.
cp -a "$sites/n1" "$sites/tampered"
for file in Release InRelease; do
    # One byte: the first hash digit of the first index named, made another digit.
    sed -i '0,/^ \([0-9a-f]\)/{s/^ 0/ 1/;t;s/^ [1-9a-f]/ 0/}' "$sites/tampered/apt/dists/stable/$file"
done
cmp -s "$sites/n1/apt/dists/stable/Release" "$sites/tampered/apt/dists/stable/Release" && fail "Release was not changed"
[ "$(cmp -l "$sites/n1/apt/dists/stable/Release" "$sites/tampered/apt/dists/stable/Release" | wc -l)" -eq 1 ] ||
    fail "more than one byte of Release changed"
sed -i '0,/<revision>/s/<revision>\([0-9]\)/<revision>X/' "$sites/tampered/rpm/repodata/repomd.xml"
[ "$(cmp -l "$sites/n1/rpm/repodata/repomd.xml" "$sites/tampered/rpm/repodata/repomd.xml" | wc -l)" -eq 1 ] ||
    fail "not exactly one byte of repomd.xml changed"

cp -a "$sites/n1" "$sites/otherkey"
other=$scratch/other-gnupg
mkdir -m 700 "$other"
GNUPGHOME=$other gpg --batch --quiet --passphrase '' --quick-generate-key 'Someone else <else@voxtane.invalid>' ed25519 sign never
sign_other=(env GNUPGHOME="$other" gpg --batch --yes --quiet)
(cd "$sites/otherkey/apt/dists/stable" && "${sign_other[@]}" --clearsign -o InRelease Release &&
    "${sign_other[@]}" --detach-sign --armor -o Release.gpg Release)
(cd "$sites/otherkey/rpm/repodata" && "${sign_other[@]}" --detach-sign --armor -o repomd.xml.asc repomd.xml)

cp -a "$sites/n1" "$sites/unsigned"
rm "$sites/unsigned/apt/dists/stable/InRelease" "$sites/unsigned/apt/dists/stable/Release.gpg"
rm "$sites/unsigned/rpm/repodata/repomd.xml.asc"

www=$scratch/www
mkdir "$www"
serve() { find "$www" -mindepth 1 -delete; cp -a "$sites/$1/." "$www/"; }
/usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$www" "$port" >"$scratch/http.log" 2>&1 &
server=$!
for _ in $(seq 50); do curl -s -o /dev/null "$site/" && break; sleep 0.1; done

stage "DNF: repo_gpgcheck=1 and gpgcheck=1"
dnf_root=$scratch/dnf
mkdir -p "$dnf_root/repos.d"
serve n
# As the README says, into a folder of this check's own instead of /etc/yum.repos.d.
curl -fsSL -o "$dnf_root/repos.d/voxtane.repo" "$site/rpm/voxtane.repo"
grep -qx 'repo_gpgcheck=1' "$dnf_root/repos.d/voxtane.repo" && grep -qx 'gpgcheck=1' "$dnf_root/repos.d/voxtane.repo" ||
    fail "voxtane.repo does not check signatures"
# A fresh cache for each question: nothing read before can answer it. The
# key is imported again each time from gpgkey (-y answers dnf's question).
# skip_if_unavailable=False is Fedora's default; Debian's dnf would instead
# skip a repository it refuses and answer nothing, successfully.
newest() {
    local cache
    cache=$(mktemp -d "$dnf_root/cache.XXXXXX")
    dnf -y -q --installroot="$dnf_root/root" --setopt=reposdir="$dnf_root/repos.d" --setopt=cachedir="$cache" \
        --setopt=logdir="$cache" --setopt=skip_if_unavailable=False --releasever=40 --disablerepo='*' --enablerepo=voxtane \
        repoquery --latest-limit=1 --qf '%{version}' voxtane-pc-check
}
answer=$(newest) || fail "dnf could not read the repository of $n"
[ "$answer" = "$n" ] || fail "dnf lists '$answer' as the newest, not $n"
echo "dnf lists $n as the newest"
serve n1
answer=$(newest) || fail "dnf could not read the repository of $n1"
[ "$answer" = "$n1" ] || fail "dnf lists '$answer' as the newest, not $n1"
echo "dnf lists $n1 as the newest"
for case in "tampered: one byte of repomd.xml changed" "otherkey: repomd.xml signed by another key" \
    "unsigned: no repomd.xml.asc"; do
    serve "${case%%:*}"
    if answer=$(newest 2>"$scratch/dnf.err"); then
        fail "dnf read the tree '$case' and listed '$answer'"
    fi
    # Refused for its signature, not for some other fault of the tree.
    grep -m1 '^Error: .*\(GPG\|[Ss]ignature\)' "$scratch/dnf.err" ||
        { cat "$scratch/dnf.err"; fail "dnf refused the tree '$case', but not for its signature"; }
    echo "$case: refused"
done
# gpgcheck=1: the RPMs carry a signature that the published key verifies,
# and an RPM changed after signing is refused.
rpmdb=$scratch/rpmdb
rpmkeys --dbpath "$rpmdb" --import "$sites/n1/rpm/RPM-GPG-KEY-voxtane"
for rpm in "$sites"/n1/rpm/*.rpm; do
    rpmkeys --dbpath "$rpmdb" --checksig "$rpm"
    rpmkeys --dbpath "$rpmdb" --checksig "$rpm" | grep -q ': digests signatures OK$' || fail "$rpm: signature not OK"
done
cp "$rpm" "$scratch/changed.rpm"
printf 'X' | dd of="$scratch/changed.rpm" bs=1 seek=$(($(stat -c %s "$rpm") - 100)) conv=notrunc status=none
if rpmkeys --dbpath "$rpmdb" --checksig "$scratch/changed.rpm" >/dev/null 2>&1; then
    fail "a changed RPM passed the signature check"
fi
echo "an RPM changed after signing is refused"

stage "Arch: makepkg --verifysource from the tree"
# makepkg will not run as root: root lets nobody do it.
arch=$scratch/arch
mkdir -m 755 "$arch"
as_user=()
[ "$(id -u)" -ne 0 ] || { chown nobody: "$arch"; as_user=(runuser -u nobody --); }
in_arch() { (cd "$arch" && "${as_user[@]}" env HOME="$arch" GNUPGHOME="$arch/gnupg" "$@"); }
in_arch mkdir -m 700 "$arch/gnupg"
serve n1
# The user's side: the recipe and the signing key, from the site.
curl -fsSL "$site/arch/PKGBUILD" | in_arch tee "$arch/PKGBUILD" >/dev/null
fingerprint=$(sed -n "s/^validpgpkeys=('\([0-9A-F]\{40\}\)')$/\1/p" "$arch/PKGBUILD")
[ -n "$fingerprint" ] || fail "the site's PKGBUILD names no signing key"
curl -fsSL "$site/arch/keys/pgp/$fingerprint.asc" | in_arch gpg --batch --quiet --import
tarball=$(cd "$sites/n1/arch" && ls ./*.tar.gz)
tarball=${tarball#./}
verify() { in_arch rm -f "$arch/$tarball" "$arch/$tarball.sig"; in_arch makepkg --verifysource >"$scratch/makepkg.log" 2>&1; }
verify || { cat "$scratch/makepkg.log"; fail "makepkg --verifysource refused the published source"; }
grep -A1 -F "$tarball ..." "$scratch/makepkg.log"
# Each must be refused: the archive changed by one byte (its sum and its
# signature no longer match), or signed by another key.
printf 'X' | dd of="$www/arch/$tarball" bs=1 seek=100 conv=notrunc status=none
if verify; then cat "$scratch/makepkg.log"; fail "makepkg accepted a changed archive"; fi
echo "a changed archive is refused: $(grep -m1 'FAILED' "$scratch/makepkg.log")"
serve n1
"${sign_other[@]}" --detach-sign -o "$www/arch/$tarball.sig" "$www/arch/$tarball"
if verify; then cat "$scratch/makepkg.log"; fail "makepkg accepted an archive signed by another key"; fi
echo "an archive signed by another key is refused: $(grep -m1 -i 'unknown public key\|FAILED\|bad signature' "$scratch/makepkg.log")"
kill "$server"; wait "$server" 2>/dev/null || true; server=
stage "APT in a fresh Debian 13: the package, then the repository"
bash scripts/test-in-debian.sh 13 --install-package "$deb" --repository-check "$sites"
stage done
