#!/usr/bin/env bash
# Checks the Arch Linux recipe, packaging/arch/, of this checkout's last commit
# (uncommitted changes are not part of it), with Debian's makepkg against
# Debian's libraries, not on Arch:
#   - .SRCINFO is what `makepkg --printsrcinfo` prints for the PKGBUILD;
#   - makepkg builds the package, as a user other than root, from the commit's
#     source tarball (`git archive`), and the recipe's check() passes without
#     compiling any of the program again;
#     --nodeps, as Debian has no pacman database of these libraries;
#   - the package holds exactly the expected files, and its depends name one
#     package for each library the program links, the icon theme, and nothing else.
#   scripts/check-pkgbuild.sh                 the check
#   scripts/check-pkgbuild.sh --update-sums   writes the sum of the release
#       tarball (the tag v$pkgver, else the last commit) into the PKGBUILD and
#       .SRCINFO of the working tree
# As root it builds as the system user voxtane-pkgbuild, made if missing.
# Compiled objects are kept by ccache in $VOXTANE_PKGBUILD_CACHE
# (/var/cache/voxtane-pkgbuild as root, else ~/.cache/voxtane-pkgbuild).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

update_sums=false
case ${1:-} in
    '') ;;
    --update-sums) update_sums=true ;;
    *) echo "usage: scripts/check-pkgbuild.sh [--update-sums]" >&2; exit 2 ;;
esac
command -v makepkg >/dev/null && command -v bsdtar >/dev/null || bash scripts/install-deps.sh

log() { printf '\n---- %s\n' "$*"; }
fail() { echo "check-pkgbuild: $*" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/voxtane-pkgbuild-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
chmod 755 "$scratch"

# makepkg refuses to run as root: root builds as a system user of its own.
as_builder=()
if [ "$(id -u)" -eq 0 ]; then
    builder=voxtane-pkgbuild
    id -u "$builder" >/dev/null 2>&1 ||
        useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$builder"
    chown "$builder:" "$scratch"
    as_builder=(runuser -u "$builder" --)
    cache=${VOXTANE_PKGBUILD_CACHE:-/var/cache/voxtane-pkgbuild}
else
    cache=${VOXTANE_PKGBUILD_CACHE:-$HOME/.cache/voxtane-pkgbuild}
fi
mkdir -p "$cache/ccache"
[ ${#as_builder[@]} -eq 0 ] || chown "$builder:" "$cache/ccache"
builder_env=(env HOME="$scratch" CCACHE_DIR="$cache/ccache" CCACHE_BASEDIR="$scratch")
if command -v ccache >/dev/null; then
    # CMake takes its compiler launcher from these when it first configures a tree.
    builder_env+=(CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
in_scratch() { (cd "$scratch" && "${as_builder[@]}" "${builder_env[@]}" "$@"); }

# The recipe as committed.
git show HEAD:packaging/arch/PKGBUILD >"$scratch/PKGBUILD"
git show HEAD:packaging/arch/.SRCINFO >"$scratch/.SRCINFO" 2>/dev/null || : >"$scratch/.SRCINFO"
read -r pkgname pkgver < <(bash -c 'source "$1" && echo "$pkgname $pkgver"' _ "$scratch/PKGBUILD")
project_version=$(sed -n 's/^project(voxtane-pc-check VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ "$pkgver" = "$project_version" ] || fail "the PKGBUILD's pkgver $pkgver is not the project's version $project_version"

# The release tarball: `git archive` of the release's tag (the PKGBUILD's
# folder is export-ignore'd, so the recipe is not part of what it hashes).
tarball=$pkgname-$pkgver.tar.gz
write_tarball() { git archive --format=tar --prefix="$pkgname-$pkgver/" "$1" | gzip -9n >"$scratch/$tarball"; }
if $update_sums; then
    release=HEAD
    git rev-parse -q --verify "refs/tags/v$pkgver" >/dev/null && release=v$pkgver
    write_tarball "$release"
    sum=$(sha256sum "$scratch/$tarball" | cut -d' ' -f1)
    sed -i "s/^sha256sums=.*/sha256sums=('$sum' 'SKIP')/" packaging/arch/PKGBUILD
    cp packaging/arch/PKGBUILD "$scratch/PKGBUILD"
    in_scratch makepkg --printsrcinfo >packaging/arch/.SRCINFO
    echo "packaging/arch: sha256sums of $tarball from $release: $sum"
    exit 0
fi

log ".SRCINFO against makepkg --printsrcinfo"
in_scratch makepkg --printsrcinfo >"$scratch/srcinfo.expected"
diff -u "$scratch/.SRCINFO" "$scratch/srcinfo.expected" ||
    fail ".SRCINFO differs from the PKGBUILD's: run scripts/check-pkgbuild.sh --update-sums"

# The tarball's signature is the site's (scripts/publish.sh makes it, and
# scripts/test-repositories.sh checks it with makepkg --verifysource): here
# the recipe builds from a local tarball without one.
sed -i -e 's/^source=(\(.*\){,\.sig})$/source=(\1)/' -e "s/^sha256sums=(\('[0-9a-f]*'\) 'SKIP')$/sha256sums=(\1)/" "$scratch/PKGBUILD"
grep -q '^source=("[^"]*\.tar\.gz")$' "$scratch/PKGBUILD" || fail "the PKGBUILD's source is not one tarball and its .sig"

# The committed sum is the release tarball's. Once the release is tagged it
# must match it; the build below uses the tarball of the last commit.
if git rev-parse -q --verify "refs/tags/v$pkgver" >/dev/null; then
    write_tarball "v$pkgver"
    (cd "$scratch" && in_scratch makepkg --verifysource >/dev/null) ||
        fail "sha256sums is not the sum of v$pkgver's tarball"
    echo "sha256sums matches the tarball of v$pkgver"
fi
write_tarball HEAD
sum=$(sha256sum "$scratch/$tarball" | cut -d' ' -f1)
sed -i "s/^sha256sums=.*/sha256sums=('$sum')/" "$scratch/PKGBUILD"

# Arch's compiler and linker flags, so that the program links as it would
# there: --as-needed decides which libraries end up in the binary.
cat >"$scratch/makepkg.conf" <<'EOF'
source /etc/makepkg.conf
CFLAGS="-march=x86-64 -mtune=generic -O2 -pipe -fno-plt -fexceptions \
        -Wp,-D_FORTIFY_SOURCE=3 -Wformat -Werror=format-security \
        -fstack-clash-protection -fcf-protection \
        -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer"
CXXFLAGS="$CFLAGS -Wp,-D_GLIBCXX_ASSERTIONS"
LDFLAGS="-Wl,-O1 -Wl,--sort-common -Wl,--as-needed -Wl,-z,relro -Wl,-z,now \
         -Wl,-z,pack-relative-relocs"
PKGEXT='.pkg.tar.zst'
EOF

log "makepkg --nodeps: build(), check(), package()"
in_scratch makepkg --config "$scratch/makepkg.conf" --nodeps --check --noconfirm --noprogressbar |
    tee "$scratch/makepkg.log"
# check() builds the tests beside the program and must leave build()'s
# objects as they were: nothing of src/ compiles or links again.
sed -n '/^==> Starting check()/,/^==> Starting package()/p' "$scratch/makepkg.log" |
    grep -E 'Building CXX object (CMakeFiles|src)/|Linking CXX [a-z ]+ (src/|libvoxtane_)' &&
    fail "check() built part of the program again"
package=$scratch/$pkgname-$pkgver-$(bash -c 'source "$1" && echo "$pkgrel"' _ "$scratch/PKGBUILD")-x86_64.pkg.tar.zst
[ -f "$package" ] || fail "makepkg wrote no $(basename "$package")"

log "the package as pacman reads it"
pacman -Qip "$package"

log "the package's files"
expected_files=(
    .BUILDINFO .MTREE .PKGINFO
    usr/bin/voxtane-pc-check
    usr/share/applications/com.voxtane.pccheck.desktop
    usr/share/icons/hicolor/scalable/apps/com.voxtane.pccheck.svg
    usr/share/licenses/voxtane-pc-check/LICENSE
    usr/share/man/man1/voxtane-pc-check.1.gz
    usr/share/metainfo/com.voxtane.pccheck.metainfo.xml
)
bsdtar -tvf "$package"
diff -u <(printf '%s\n' "${expected_files[@]}" | sort) <(bsdtar -tf "$package" | grep -v '/$' | sort) ||
    fail "the package's files differ from the expected ones"
# Everything belongs to root; only the program is executable.
bsdtar -tvf "$package" | awk '$3 != "root" || $4 != "root" { bad = 1; print "not root:root: " $0 }
    $1 ~ /^-/ && $NF != "usr/bin/voxtane-pc-check" && $1 != "-rw-r--r--" { bad = 1; print "mode: " $0 }
    $NF == "usr/bin/voxtane-pc-check" && $1 != "-rwxr-xr-x" { bad = 1; print "mode: " $0 }
    END { exit bad }' || fail "wrong owner or mode"

mkdir "$scratch/unpacked"
bsdtar -xf "$package" -C "$scratch/unpacked"
program=$scratch/unpacked/usr/bin/voxtane-pc-check
file "$program" | grep -q 'stripped' && ! file "$program" | grep -q 'not stripped' || fail "the program is not stripped"
version=$("$program" --version)
grep -qF "$pkgver" <<<"$version" || fail "--version printed '$version', not $pkgver"

log "depends against the libraries the program links"
# The Arch package that ships each library (its soname without the version).
declare -A arch_package=(
    [libbrotlidec]=brotli [libbrotlienc]=brotli [libbrotlicommon]=brotli
    [libcurl]=curl [libsodium]=libsodium [libsecret-1]=libsecret
    [libglib-2.0]=glib2 [libgobject-2.0]=glib2 [libgio-2.0]=glib2 [libgmodule-2.0]=glib2
    [libgtk-3]=gtk3 [libgdk-3]=gtk3
    [libwebkit2gtk-4.1]=webkit2gtk-4.1 [libjavascriptcoregtk-4.1]=webkit2gtk-4.1
    [libsoup-3.0]=libsoup3 [libcairo]=cairo [libcairo-gobject]=cairo [libpango-1.0]=pango
    [libpangocairo-1.0]=pango [libgdk_pixbuf-2.0]=gdk-pixbuf2 [libharfbuzz]=harfbuzz [libatk-1.0]=at-spi2-core
    [libwayland-client]=wayland [libX11]=libx11 [libXrandr]=libxrandr [libxcb]=libxcb [libxcb-randr]=libxcb [libdrm]=libdrm
    [libstdc++]=gcc-libs [libgcc_s]=gcc-libs [libc]=glibc [libm]=glibc
)
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
declare -A from_libraries=()
while read -r soname; do
    stem=${soname%%.so*}
    [ -n "${arch_package[$stem]:-}" ] || fail "no Arch package known for $soname: add it to this script and to depends"
    printf '%-32s %s\n' "$soname" "${arch_package[$stem]}"
    from_libraries[${arch_package[$stem]}]=1
done <<<"$needed"
# Besides the libraries, the icon theme that owns the icon's folders.
from_libraries[hicolor-icon-theme]=1
depends=$(sed -n 's/^depend = \([^<>=]*\).*/\1/p' "$scratch/unpacked/.PKGINFO" | sort)
diff -u <(printf '%s\n' "${!from_libraries[@]}" | sort) <(echo "$depends") ||
    fail "depends (+) differs from the packages of the linked libraries (-)"

printf '\n==== the PKGBUILD checks out, in %d s: %s\n' $((SECONDS - started)) "$(basename "$package")"
