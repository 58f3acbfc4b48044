#!/usr/bin/env bash
# Run inside a fresh Debian system by scripts/test-in-debian.sh
# --install-package FILE.deb --repository-check SITES, after
# check-installed-package.sh installed the program's dependencies. SITES holds
# download trees written by scripts/publish.sh for one loopback address:
#   n/         version N
#   n1/        the same tree after version N+1 was published
#   tampered/  n1/ with one byte of its Release changed (InRelease and Release)
#   otherkey/  n1/ with Release signed by a key the user never installed
#   unsigned/  n1/ without InRelease and Release.gpg
# The host serves WWW at that address; this script copies into it the tree
# that each step needs. apt reaches only that address: the Debian archive is
# left out of the sources, so everything installed comes from the tree.
#   bash check-apt-repository.sh SITES WWW
set -euo pipefail
sites=$1 www=$2

serve() {
    find "$www" -mindepth 1 -delete
    cp -a "$sites/$1/." "$www/"
}
installed() { dpkg-query -W -f='${Version}' voxtane-pc-check 2>/dev/null || echo none; }
version_of() { dpkg-deb -f "$(ls "$sites/$1"/apt/pool/main/v/voxtane-pc-check/*.deb | sort -V | tail -1)" Version; }
fail() { echo "check-apt-repository: $*" >&2; exit 1; }
n=$(version_of n) n1=$(version_of n1)
[ "$n" != "$n1" ] || fail "the two trees hold the same version $n"
site_url=$(sed -n 's|^URIs: \(.*\)/apt$|\1|p' "$sites/n/apt/voxtane.sources")
[[ $site_url == http://127.0.0.1:* ]] || fail "the trees are not for a loopback address: $site_url"

# The package check installed N from the file: start as a user who never had it.
apt-get purge -y -qq voxtane-pc-check >/dev/null
rm -f /etc/apt/sources.list /etc/apt/sources.list.d/*
apt-get update -qq

serve n
echo "---- the README's lines, with $site_url for the site"
curl -fsSL -o /usr/share/keyrings/voxtane-archive-keyring.gpg "$site_url/apt/voxtane-archive-keyring.gpg"
curl -fsSL -o /etc/apt/sources.list.d/voxtane.sources "$site_url/apt/voxtane.sources"
apt-get update
apt-get install -y -qq voxtane-pc-check >/dev/null
[ "$(installed)" = "$n" ] || fail "apt-get install gave $(installed), not $n"
echo "installed $n from the repository"

# Each of these trees announces N+1: apt must refuse it and keep N.
cases=(
    "tampered: one byte of Release changed"
    "otherkey: Release signed by another key"
    "unsigned: no signature at all"
)
for case in "${cases[@]}"; do
    tree=${case%%:*}
    serve "$tree"
    echo "---- $case"
    # A refused InRelease is only a warning to apt-get update, which then keeps
    # the previous index; --error-on=any makes it fail, and the message must
    # be the signature's, not a fault of the transport.
    if apt-get update --error-on=any >/tmp/update.log 2>&1; then
        cat /tmp/update.log
        fail "apt-get update accepted the tree '$case'"
    fi
    grep -E '^(E|W): .*(signature|signed|NO_PUBKEY|sqv)' /tmp/update.log ||
        { cat /tmp/update.log; fail "apt-get update refused the tree '$case', but not for its signature"; }
    apt-get upgrade -y -qq >/dev/null || true
    [ "$(installed)" = "$n" ] || fail "after '$case', $(installed) is installed, not $n"
    candidate=$(apt-cache policy voxtane-pc-check | sed -n 's/^ *Candidate: //p')
    [ "$candidate" = "$n" ] || fail "after '$case', apt offers $candidate"
    echo "refused; $n stays installed"
done

serve n1
echo "---- version $n1 published"
apt-get update
apt-get upgrade -y -qq >/dev/null
[ "$(installed)" = "$n1" ] || fail "apt-get upgrade gave $(installed), not $n1"
echo "apt-get upgrade installed $n1"
