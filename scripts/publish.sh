#!/usr/bin/env bash
# Writes the site's download tree: one folder that the site serves as it is,
# from which each family of systems installs and updates the program with its
# own tool. See docs/releases.md.
#
#   scripts/publish.sh --out DIR --site-url URL
#                      (--signing-key FINGERPRINT --minisign-key KEY --minisign-pub KEY.pub | --test-keys KEYDIR)
#                      [--deb FILE]... [--rpm FILE]... [--binary FILE] [--source-ref REF] [--notes FILE]
#
#   apt/      a signed APT repository (dists/stable, pool/), its keyring and a
#             deb822 voxtane.sources
#   rpm/      a signed DNF repository (repodata/, repomd.xml.asc, signed RPMs),
#             RPM-GPG-KEY-voxtane and voxtane.repo
#   arch/     the source archive, its .sig, and a PKGBUILD and .SRCINFO that
#             name that archive's sha256 and the signing key, whose public
#             half is in keys/pgp/ as AUR helpers expect
#   updates/  the self-update package, its minisign signature and latest.json
#             (scripts/release.sh --binary)
#
# The tree grows: packages published before stay in the pool and in the
# repositories' indexes, as users of a vendor repository expect (a downgrade
# stays possible), and the newest version is what the updaters bring. Each
# part is written only when its input is given (--deb, --rpm, --source-ref or
# a release tag, --binary), so one run can add a new .deb without the rest.
#
# The OpenPGP key is taken from gpg's usual home (GNUPGHOME); gpg asks for its
# passphrase. --test-keys KEYDIR instead makes throwaway keys in KEYDIR on its
# first use (an OpenPGP key without passphrase in KEYDIR/gnupg, a minisign key
# pair made with -W) and uses them again on later runs: for loopback trials
# only, never for the site.
set -euo pipefail

out= site_url= signing_key= minisign_key= minisign_pub= test_keys= binary= source_ref= notes=
debs=() rpms=()
while (($#)); do
    case "$1" in
        --out) out=$2; shift 2 ;;
        --site-url) site_url=${2%/}; shift 2 ;;
        --signing-key) signing_key=$2; shift 2 ;;
        --minisign-key) minisign_key=$2; shift 2 ;;
        --minisign-pub) minisign_pub=$2; shift 2 ;;
        --test-keys) test_keys=$2; shift 2 ;;
        --deb) debs+=("$2"); shift 2 ;;
        --rpm) rpms+=("$2"); shift 2 ;;
        --binary) binary=$2; shift 2 ;;
        --source-ref) source_ref=$2; shift 2 ;;
        --notes) notes=$2; shift 2 ;;
        *) echo "publish.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
fail() { echo "publish.sh: $*" >&2; exit 1; }
log() { printf -- '---- %s\n' "$*"; }
absolute() { [ -z "$1" ] || realpath -m -- "$1"; }
[ -n "$out" ] && [ -n "$site_url" ] || fail "--out and --site-url are required"
case "$site_url" in
    https://*) ;;
    http://127.0.0.1[:/]*) [ -n "$test_keys" ] || fail "a loopback site is for --test-keys trials only" ;;
    *) fail "--site-url must be https (plain http only to 127.0.0.1 with --test-keys)" ;;
esac
out=$(absolute "$out") test_keys=$(absolute "$test_keys") binary=$(absolute "$binary") notes=$(absolute "$notes")
minisign_key=$(absolute "$minisign_key") minisign_pub=$(absolute "$minisign_pub")
for i in "${!debs[@]}"; do debs[i]=$(absolute "${debs[i]}"); done
for i in "${!rpms[@]}"; do rpms[i]=$(absolute "${rpms[i]}"); done
cd "$(dirname "$0")/.."

# Each part needs its own tools only, so that the Arch recipe can be published
# from a checkout on Arch itself.
need() {
    local tool
    for tool; do
        command -v "$tool" >/dev/null || fail "needs $tool (scripts/install-deps.sh installs it on Debian)"
    done
}
need gpg git

if [ -n "$test_keys" ]; then
    [ -z "$signing_key$minisign_key$minisign_pub" ] || fail "--test-keys replaces the other key options"
    export GNUPGHOME=$test_keys/gnupg
    if [ ! -e "$test_keys/.complete" ]; then
        log "making throwaway test keys in $test_keys"
        rm -rf "$test_keys"
        mkdir -p -m 700 "$GNUPGHOME"
        gpg --batch --quiet --passphrase '' \
            --quick-generate-key 'Voxtane throwaway test key <desktop@voxtane.invalid>' ed25519 sign never
        if command -v minisign >/dev/null; then
            minisign -G -W -p "$test_keys/minisign.pub" -s "$test_keys/minisign.key" >/dev/null
        fi
        touch "$test_keys/.complete"
    fi
    signing_key=$(gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" { print $10; exit }')
    minisign_key=$test_keys/minisign.key minisign_pub=$test_keys/minisign.pub
fi
[ -n "$signing_key" ] || fail "--signing-key or --test-keys is required"
# The full fingerprint, so that a short id can never pick another key.
signing_key=$(gpg --batch --with-colons --list-secret-keys -- "$signing_key" | awk -F: '$1 == "fpr" { print $10; exit }')
[ -n "$signing_key" ] || fail "no secret key for the signing key in ${GNUPGHOME:-~/.gnupg}"
gpg_sign=(gpg --batch --yes --quiet --local-user "$signing_key!" --digest-algo SHA512)

mkdir -p "$out"

# ---- apt/: pool/main/v/voxtane-pc-check/, dists/stable/{InRelease,Release,Release.gpg}
if ((${#debs[@]})); then
    log "apt/: ${debs[*]##*/}"
    need apt-ftparchive dpkg-deb
    apt_root=$out/apt
    pool=$apt_root/pool/main/v/voxtane-pc-check
    mkdir -p "$pool"
    architectures=()
    for deb in "${debs[@]}"; do
        [ "$(dpkg-deb -f "$deb" Package)" = voxtane-pc-check ] || fail "$deb is not the voxtane-pc-check package"
        name=$(dpkg-deb -f "$deb" Package)_$(dpkg-deb -f "$deb" Version)_$(dpkg-deb -f "$deb" Architecture).deb
        # A published version never changes: the same name with other bytes is refused.
        if [ -e "$pool/$name" ] && ! cmp -s "$deb" "$pool/$name"; then
            fail "$name is already published with other contents"
        fi
        cp "$deb" "$pool/$name"
        echo "apt/${pool#"$apt_root/"}/$name"
    done
    mapfile -t architectures < <(for deb in "$pool"/*.deb; do dpkg-deb -f "$deb" Architecture; done | sort -u)
    dist=$apt_root/dists/stable
    rm -rf "$dist"
    for architecture in "${architectures[@]}"; do
        mkdir -p "$dist/main/binary-$architecture"
        (cd "$apt_root" && apt-ftparchive --arch "$architecture" packages pool) >"$dist/main/binary-$architecture/Packages"
        gzip -9nk "$dist/main/binary-$architecture/Packages"
    done
    (cd "$apt_root" && apt-ftparchive \
        -o APT::FTPArchive::Release::Origin=Voxtane \
        -o APT::FTPArchive::Release::Label=Voxtane \
        -o APT::FTPArchive::Release::Suite=stable \
        -o APT::FTPArchive::Release::Codename=stable \
        -o APT::FTPArchive::Release::Architectures="${architectures[*]}" \
        -o APT::FTPArchive::Release::Components=main \
        -o APT::FTPArchive::Release::Description="Voxtane PC Check" \
        release dists/stable) >"$out/Release.new"
    mv "$out/Release.new" "$dist/Release"
    "${gpg_sign[@]}" --clearsign --output "$dist/InRelease" "$dist/Release"
    "${gpg_sign[@]}" --detach-sign --armor --output "$dist/Release.gpg" "$dist/Release"
    gpg --batch --export -- "$signing_key" >"$apt_root/voxtane-archive-keyring.gpg"
    cat >"$apt_root/voxtane.sources" <<EOF
Types: deb
URIs: $site_url/apt
Suites: stable
Components: main
Architectures: ${architectures[*]}
Signed-By: /usr/share/keyrings/voxtane-archive-keyring.gpg
EOF
fi

# ---- rpm/: the signed RPMs, repodata/ with repomd.xml.asc, the key and voxtane.repo
if ((${#rpms[@]})); then
    log "rpm/: ${rpms[*]##*/}"
    need rpm rpmsign rpmkeys createrepo_c
    rpm_root=$out/rpm
    mkdir -p "$rpm_root"
    for rpm in "${rpms[@]}"; do
        [ "$(rpm -qp --qf '%{NAME}' "$rpm" 2>/dev/null)" = voxtane-pc-check ] || fail "$rpm is not the voxtane-pc-check package"
        name=$(rpm -qp --qf '%{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}.rpm' "$rpm" 2>/dev/null)
        [ ! -e "$rpm_root/$name" ] || fail "$name is already published"
        cp "$rpm" "$rpm_root/$name.new"
        # Debian's rpm looks for gpg2, a name that only some systems give gpg.
        rpmsign --addsign --define "__gpg $(command -v gpg)" --define "_gpg_name $signing_key" --define "_gpg_digest_algo sha512" \
            "$rpm_root/$name.new" >/dev/null
        mv "$rpm_root/$name.new" "$rpm_root/$name"
        echo "rpm/$name"
    done
    gpg --batch --armor --export -- "$signing_key" >"$rpm_root/RPM-GPG-KEY-voxtane"
    # The signature made must be one the published key verifies.
    rpmdb=$(mktemp -d)
    rpmkeys --dbpath "$rpmdb" --import "$rpm_root/RPM-GPG-KEY-voxtane"
    for rpm in "$rpm_root"/*.rpm; do
        rpmkeys --dbpath "$rpmdb" --checksig "$rpm" | grep -q ': digests signatures OK$' || fail "$rpm: signature not OK"
    done
    rm -rf "$rpmdb"
    createrepo_c --quiet --update --general-compress-type=gz "$rpm_root"
    "${gpg_sign[@]}" --detach-sign --armor --output "$rpm_root/repodata/repomd.xml.asc" "$rpm_root/repodata/repomd.xml"
    cat >"$rpm_root/voxtane.repo" <<EOF
[voxtane]
name=Voxtane
baseurl=$site_url/rpm
enabled=1
gpgcheck=1
repo_gpgcheck=1
gpgkey=$site_url/rpm/RPM-GPG-KEY-voxtane
metadata_expire=6h
EOF
fi

# ---- arch/: the source archive of the release's tag, its signature, the recipe
version=$(sed -n 's/^project(voxtane-pc-check VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -z "$source_ref" ] && git rev-parse -q --verify "refs/tags/v$version" >/dev/null; then
    source_ref=v$version
fi
if [ -n "$source_ref" ]; then
    [ -n "$test_keys" ] || [ "$source_ref" = "v$version" ] || fail "the site's archive is made from the tag v$version only"
    ref_version=$(git show "$source_ref:CMakeLists.txt" | sed -n 's/^project(voxtane-pc-check VERSION \([0-9][0-9.]*\).*/\1/p')
    log "arch/: voxtane-pc-check-$ref_version.tar.gz from $source_ref"
    arch_root=$out/arch
    mkdir -p "$arch_root"
    tarball=voxtane-pc-check-$ref_version.tar.gz
    # git archive leaves packaging/arch/ out (export-ignore): the recipe
    # is not part of what it hashes.
    git archive --format=tar --prefix="voxtane-pc-check-$ref_version/" "$source_ref" | gzip -9n >"$arch_root/$tarball.new"
    if [ -e "$arch_root/$tarball" ] && ! cmp -s "$arch_root/$tarball.new" "$arch_root/$tarball"; then
        rm -f "$arch_root/$tarball.new"
        fail "$tarball is already published with other contents"
    fi
    mv "$arch_root/$tarball.new" "$arch_root/$tarball"
    "${gpg_sign[@]}" --detach-sign --output "$arch_root/$tarball.sig" "$arch_root/$tarball"
    sum=$(sha256sum "$arch_root/$tarball" | cut -d' ' -f1)
    git show "$source_ref:packaging/arch/PKGBUILD" |
        sed -e "s|^pkgver=.*|pkgver=$ref_version|" \
            -e "s|^sha256sums=.*|sha256sums=('$sum' 'SKIP')|" \
            -e "s|^validpgpkeys=.*|validpgpkeys=('$signing_key')|" \
            -e "s|https://voxtane.com/desktop/|$site_url/|" >"$arch_root/PKGBUILD"
    grep -q "^validpgpkeys=('$signing_key')" "$arch_root/PKGBUILD" || fail "the PKGBUILD has no validpgpkeys line"
    # makepkg will not run as root: root reads the recipe as nobody.
    recipe=$(mktemp -d)
    chmod 755 "$recipe"
    cp "$arch_root/PKGBUILD" "$recipe/"
    as_user=()
    [ "$(id -u)" -ne 0 ] || { chown nobody: "$recipe"; as_user=(runuser -u nobody --); }
    need makepkg
    (cd "$recipe" && "${as_user[@]}" env HOME="$recipe" makepkg --printsrcinfo) >"$arch_root/.SRCINFO.new"
    rm -rf "$recipe"
    mv "$arch_root/.SRCINFO.new" "$arch_root/.SRCINFO"
    # Where AUR helpers look for the keys in validpgpkeys.
    mkdir -p "$arch_root/keys/pgp"
    gpg --batch --armor --export -- "$signing_key" >"$arch_root/keys/pgp/$signing_key.asc"
fi

# ---- updates/: the bare program's self-update
if [ -n "$binary" ]; then
    log "updates/: $binary"
    need minisign
    [ -n "$minisign_key" ] && [ -n "$minisign_pub" ] || fail "--binary needs --minisign-key and --minisign-pub (or --test-keys)"
    release=(bash scripts/release.sh --secret-key "$minisign_key" --public-key "$minisign_pub"
        --base-url "$site_url/updates" --out "$out/updates" --binary "$binary")
    [ -z "$notes" ] || release+=(--notes "$notes")
    "${release[@]}" >/dev/null
    cp "$minisign_pub" "$out/updates/minisign.pub"
fi

log "published in $out for $site_url"
