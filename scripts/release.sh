#!/usr/bin/env bash
# Builds a release of Voxtane PC Check with the update check on, signs it with
# minisign, checks the signature the way the program will, and writes the
# release manifest. See docs/releases.md.
#
#   scripts/release.sh --secret-key KEY --public-key KEY.pub --endpoint MANIFEST_URL --base-url PACKAGE_FOLDER_URL
#                      [--notes FILE] [--out DIR] [--binary FILE]
#
# --binary signs an already built program instead of building one (it must be
# a build made with the same endpoint and public key).
set -euo pipefail

secret_key= public_key= endpoint= base_url= notes_file= out=release binary=
while (($#)); do
    case "$1" in
        --secret-key) secret_key=$2; shift 2 ;;
        --public-key) public_key=$2; shift 2 ;;
        --endpoint) endpoint=$2; shift 2 ;;
        --base-url) base_url=${2%/}; shift 2 ;;
        --notes) notes_file=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --binary) binary=$2; shift 2 ;;
        *) echo "release.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
fail() { echo "release.sh: $*" >&2; exit 1; }
# Paths are given relative to where the script was started; it then works from the source tree.
absolute() { [ -z "$1" ] || realpath -m -- "$1"; }
secret_key=$(absolute "$secret_key") public_key=$(absolute "$public_key") notes_file=$(absolute "$notes_file")
out=$(absolute "$out") binary=$(absolute "$binary")
cd "$(dirname "$0")/.."
[ -n "$secret_key" ] && [ -n "$public_key" ] && [ -n "$base_url" ] || fail "--secret-key, --public-key and --base-url are required"
[ -n "$binary" ] || [ -n "$endpoint" ] || fail "--endpoint is required when building"
case "$base_url" in https://*) ;; *) echo "release.sh: warning: $base_url is not https; only loopback trials accept that" >&2 ;; esac

version=$(sed -n 's/^project(voxtane-pc-check VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "cannot read the version from CMakeLists.txt"
key_line=$(sed -n 2p "$public_key")
platform=linux-x86_64
package_name="voxtane-pc-check-$version-$platform"

if [ -z "$binary" ]; then
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOXTANE_WERROR=ON -DVOXTANE_BUILD_TESTS=OFF \
        -DVOXTANE_UPDATE_ENDPOINT="$endpoint" -DVOXTANE_UPDATE_PUBKEY="$key_line"
    cmake --build build-release -j2 --target voxtane-pc-check
    binary=build-release/src/shell/voxtane-pc-check
    built_version=$("$binary" --version)
    [ "$built_version" = "Voxtane PC Check $version" ] || fail "the built program says '$built_version', expected $version"
fi

mkdir -p "$out"
package="$out/$package_name"
cp "$binary" "$package"
chmod 0755 "$package"

# The trusted comment binds the signature to this app, version and platform;
# the program refuses a package whose comment says anything else. It also
# names the channel and when it was signed: the program takes no offer signed
# more than 30 days ago, so a manifest cannot hold users on an old release.
trusted_comment=$(printf 'app:com.voxtane.pccheck\tversion:%s\tplatform:%s\tchannel:stable\tsigned:%s' \
    "$version" "$platform" "$(date -u +%s)")
minisign -S -s "$secret_key" -m "$package" -x "$package.minisig" -t "$trusted_comment"
# -H: the program accepts only prehashed signatures, so check for exactly that.
minisign -VH -q -p "$public_key" -m "$package" -x "$package.minisig" || fail "the new signature does not verify"

json_string() {
    local text=$1
    if printf '%s' "$text" | tr -d '\t\n\r' | LC_ALL=C grep -q '[[:cntrl:]]'; then
        fail "control characters in a manifest text"
    fi
    text=${text//\\/\\\\}
    text=${text//\"/\\\"}
    text=${text//$'\t'/\\t}
    text=${text//$'\r'/\\r}
    text=${text//$'\n'/\\n}
    printf '"%s"' "$text"
}

notes=null
if [ -n "$notes_file" ]; then notes=$(json_string "$(cat "$notes_file")"); fi
size=$(stat -c %s "$package")
signature=$(cat "$package.minisig"; printf x)  # keep the final newline
signature=${signature%x}

manifest="$out/latest.json"
{
    printf '{\n'
    printf '  "version": %s,\n' "$(json_string "$version")"
    printf '  "notes": %s,\n' "$notes"
    printf '  "pub_date": %s,\n' "$(json_string "$(date -u +%Y-%m-%dT%H:%M:%SZ)")"
    printf '  "platforms": {\n'
    printf '    "%s": {\n' "$platform"
    printf '      "url": %s,\n' "$(json_string "$base_url/$package_name")"
    printf '      "size": %s,\n' "$size"
    printf '      "signature": %s\n' "$(json_string "$signature")"
    printf '    }\n  }\n}\n'
} > "$manifest"

echo "release $version: $package ($size bytes), $package.minisig, $manifest"
echo "publish $package at $base_url/$package_name, then $manifest at the update endpoint"
