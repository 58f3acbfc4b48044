#!/usr/bin/env bash
# Runs tests/flatpak/sandbox.test.mjs against the installed program
# (scripts/flatpak/build.sh) in its real sandbox: bubblewrap, the session's
# portals (OpenURI, Secret, and the Flatpak portal), under Xvfb and a private
# session bus, with the stand-in site on 127.0.0.1.
#   scripts/flatpak/checks.sh        (as root; scripts/test-flatpak.sh runs it)
source "$(dirname "$0")/common.sh"

scratch=$(mktemp -d /tmp/voxtane-flatpak-checks-XXXXXX)
xvfb=
cleanup() {
    local status=$?
    set +e
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null
    rm -rf --one-file-system "$scratch"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The stand-in site, built here unless VOXTANE_SITE_BINARY names one already
# built (CI's test stage leaves one in build/).
site_binary=${VOXTANE_SITE_BINARY:-}
if [ -z "$site_binary" ]; then
    log "the stand-in site, built on this machine"
    cmake -S . -B build-flatpak -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXTANE_BUILD_TESTS=OFF \
        -DVOXTANE_BUILD_SHELL=OFF -DVOXTANE_BUILD_STAND_IN_SITE=ON >/dev/null
    cmake --build build-flatpak --target voxtane-stand-in-site >/dev/null
    site_binary=build-flatpak/tools/stand_in_site/voxtane-stand-in-site
fi

# The checks run as an ordinary user, as on a desktop. (As root, WebKit in the
# sandbox gives its threads real-time priority by itself, under the CPU time
# limit of 0 it read from the absent RealtimeKit, and the kernel kills the
# program within seconds.) That user reads the installation, and runs a copy
# of the checks, their node modules and the site in $scratch.
checker=voxtane-flatpak
id -u "$checker" >/dev/null 2>&1 ||
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$checker"
chmod 755 "$scratch" "$FLATPAK_USER_DIR"
mkdir "$scratch/checks"
cp -a tests ui package.json node_modules "$scratch/checks/"
cp "$site_binary" "$scratch/checks/voxtane-stand-in-site"

# The desktop the sandbox meets: Xvfb, a private session bus whose portals
# (xdg-desktop-portal with its GTK back end, gnome-keyring's Secret portal,
# the Flatpak portal) start on demand, and an unlocked keyring. The desktop's
# own files go to $scratch/desktop, not HOME, so that whatever lands in HOME
# came through the sandbox.
mkdir -m 700 "$scratch/home" "$scratch/runtime"
mkdir -p "$scratch/desktop/data/applications" "$scratch/desktop/config" "$scratch/desktop/cache"
browser_log=$scratch/desktop/opened-addresses.log
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> %s\n' "$browser_log" >"$scratch/browser.sh"
chmod 755 "$scratch/browser.sh"
cat >"$scratch/desktop/data/applications/voxtane-test-browser.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Test Browser
Exec=$scratch/browser.sh %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
EOF
cat >"$scratch/desktop/config/mimeapps.list" <<EOF
[Default Applications]
x-scheme-handler/http=voxtane-test-browser.desktop
x-scheme-handler/https=voxtane-test-browser.desktop
EOF
# The document portal needs /dev/fuse. Where that is closed to the checker (as
# on the machine this was written on) the portal starts, fails to mount, and
# at times quits before it answers the `flatpak run` that started it, which
# then went on with a sandbox that could not reach the X server. There it is
# kept from starting at all, by a service file that comes before the
# system's; the program does not use it.
if ! runuser -u "$checker" -- test -r /dev/fuse -a -w /dev/fuse; then
    mkdir -p "$scratch/desktop/data/dbus-1/services"
    printf '[D-BUS Service]\nName=org.freedesktop.portal.Documents\nExec=/bin/false\n' \
        >"$scratch/desktop/data/dbus-1/services/org.freedesktop.portal.Documents.service"
fi
chown -R "$checker:" "$scratch/home" "$scratch/runtime" "$scratch/desktop"

# Xvfb writes its display number to descriptor 8 once it takes clients.
Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp 8>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 300); do
    grep -q '^[0-9]' "$scratch/display" 2>/dev/null && break
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb failed: $(cat "$scratch/xvfb.log")" >&2; exit 1; }
    sleep 0.1
done
display_number=$(head -n 1 "$scratch/display")
[ -n "$display_number" ] || { echo "Xvfb did not start" >&2; exit 1; }

log "checks in the sandbox"
# In a PID namespace of their own: whatever the session started (the keyring,
# the portals, a sandbox a failed check left running) ends with it.
(cd "$scratch/checks" && unshare --pid --mount-proc --fork --kill-child runuser -u "$checker" -- \
    env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/desktop/data" \
    XDG_CONFIG_HOME="$scratch/desktop/config" XDG_CACHE_HOME="$scratch/desktop/cache" \
    XDG_CURRENT_DESKTOP=GNOME DISPLAY=":$display_number" FLATPAK_USER_DIR="$FLATPAK_USER_DIR" \
    VOXTANE_SITE_BINARY="$scratch/checks/voxtane-stand-in-site" VOXTANE_BROWSER_LOG="$browser_log" \
    dbus-run-session -- sh -c '
        printf "pw\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
        exec node --test tests/flatpak/sandbox.test.mjs')
log "done"
