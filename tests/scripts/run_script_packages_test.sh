#!/usr/bin/env bash
# scripts/run.sh is for someone who only wants to start the program: it must ask
# the package manager for what building and running need, and for none of the
# test, packaging and fuzzing tools. It runs here against stand-ins for dpkg,
# apt-get, npm and cmake that record what they are asked and install nothing;
# the stand-in cmake stops the script before it builds.
#   run_script_packages_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin"
# Nothing is installed, so every package the script wants is asked for.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho "$*" >>"%s/apt-get"\n' "$work" >"$work/bin/apt-get"
printf '#!/bin/sh\necho "$*" >>"%s/npm"\n' "$work" >"$work/bin/npm"
printf '#!/bin/sh\nexit 3\n' >"$work/bin/cmake"
# Whoever runs the test, the script needs no sudo to reach the stand-ins.
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin"/*

status=0
PATH="$work/bin:$PATH" bash "$source_dir/scripts/run.sh" >"$work/output" 2>&1 || status=$?
if [ "$status" -ne 3 ]; then
    echo "scripts/run.sh ended with $status before it reached the build:" >&2
    cat "$work/output" >&2
    exit 1
fi

# Each "apt-get install" line: the word install, options, then the packages.
asked=$(sed -n 's/^install //p' "$work/apt-get" 2>/dev/null | tr ' ' '\n' | { grep -v -e '^-' -e '^$' || true; } | sort -u)
failed=0
for needed in g++ cmake ninja-build libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libsecret-1-dev \
    libsodium-dev xdg-utils; do
    grep -qx -- "$needed" <<<"$asked" || { echo "not asked for, though building or running needs it: $needed" >&2; failed=1; }
done
for tool in libgtest-dev libcpp-httplib-dev gnome-keyring xvfb webkit2gtk-driver weston openbox nodejs minisign \
    clang-format lintian rpm rpmlint debootstrap makepkg pacman-package-manager ccache; do
    grep -qx -- "$tool" <<<"$asked" && { echo "asked for a tool only the tests need: $tool" >&2; failed=1; }
done
grep -q '^clang-' <<<"$asked" && { echo "asked for the fuzzing compiler" >&2; failed=1; }
[ -s "$work/npm" ] && { echo "ran npm: $(cat "$work/npm")" >&2; failed=1; }
exit "$failed"
