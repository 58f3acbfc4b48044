#!/usr/bin/env bash
# The program as a Flatpak: a test manifest made from the Flathub one
# (packaging/flatpak/com.voxtane.pccheck.yml) with only the runtime's names and
# the sources' locations changed, built with flatpak-builder against the
# stand-in SDK (scripts/flatpak/runtime.sh) and installed. The program is this
# checkout's last commit.
#   scripts/flatpak/build.sh [--repo DIR]    (as root; scripts/test-flatpak.sh runs it)
# --repo DIR leaves the local Flatpak repository (runtime, SDK and program) in
# DIR, to be installed and tried by hand.
source "$(dirname "$0")/common.sh"

repo_out=
case "${1:-}" in
    --repo)
        [ $# -eq 2 ] || { echo "usage: scripts/flatpak/build.sh [--repo DIR]" >&2; exit 2; }
        repo_out=$(realpath -m "$2")
        ;;
    "") ;;
    *) echo "usage: scripts/flatpak/build.sh [--repo DIR]" >&2; exit 2 ;;
esac

scratch=$(mktemp -d /tmp/voxtane-flatpak-build-XXXXXX)
trap 'rm -rf --one-file-system "$scratch"' EXIT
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
flatpak --user install --or-update -y --noninteractive voxtane-test-app "$app_id" >/dev/null
# A build of the same commit leaves the installed program as it was.
flatpak --user update -y --noninteractive "$app_id" >/dev/null

if [ -n "$repo_out" ]; then
    log "the repository with the runtime, the SDK and the program, in $repo_out"
    rm -rf "$repo_out"
    ostree init --mode=archive-z2 --repo="$repo_out"
    ostree pull-local --repo="$repo_out" "$cache/runtime-repo"
    ostree pull-local --repo="$repo_out" "$cache/app-repo"
    flatpak build-update-repo "$repo_out" >/dev/null
fi
