# Sourced by scripts/install-deps.sh and scripts/fuzz.sh: the packages whose
# names differ between the Debian releases this project is built on. Sets
# `debian_release` (the code name) and `fuzz_clang` (the clang version of the
# fuzz build: the newest one the release has, and on Debian 12 not its default
# clang 14, whose C++20 support the sources outgrew).
# shellcheck shell=bash
debian_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
case $debian_release in
    bookworm) fuzz_clang=16 ;;
    trixie) fuzz_clang=19 ;;
    *)
        echo "this is not Debian 12 (bookworm) or 13 (trixie), the releases scripts/debian-release.sh knows:" \
            "release '${debian_release:-unknown}'" >&2
        return 1
        ;;
esac
