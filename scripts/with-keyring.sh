#!/bin/sh
# Runs a command against a real, unlocked Secret Service of its own: a private
# session bus, a temporary HOME holding a fresh login keyring, and
# gnome-keyring-daemon serving it. Nothing of the user's own keyring is reached.
#   scripts/with-keyring.sh COMMAND [ARG...]
set -eu

if [ "${VOXTANE_KEYRING_INNER:-}" != 1 ]; then
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/voxtane-keyring-XXXXXX")
    trap 'rm -rf "$scratch"' EXIT INT TERM
    mkdir -m 700 "$scratch/home" "$scratch/runtime"
    status=0
    env -u DBUS_SESSION_BUS_ADDRESS HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" \
        XDG_DATA_HOME="$scratch/home/.local/share" VOXTANE_KEYRING_INNER=1 \
        dbus-run-session -- "$0" "$@" || status=$?
    exit "$status"
fi

# Inside the private bus. A password on standard input creates the login
# keyring if needed and unlocks it; the daemon then owns org.freedesktop.secrets.
# It leaves by itself when the bus closes at the end of dbus-run-session.
printf 'pw\n' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
export VOXTANE_TEST_KEYRING=1
exec "$@"
