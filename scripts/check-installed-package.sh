#!/usr/bin/env bash
# Run inside a fresh Debian system by scripts/test-in-debian.sh --install-package:
# installs the .deb with apt as a user does, then checks that the installed
# program scans this system and that its window comes up showing the welcome
# screen, under Xvfb, driven through WebKitWebDriver.
#   bash check-installed-package.sh FILE.deb
set -euo pipefail
deb=$1

apt-get update -qq
# As `sudo apt install ./….deb` does: its dependencies and recommendations.
apt-get install -y -qq "$deb" >/dev/null
dpkg-query -W -f='installed ${Package} ${Version}\n' voxtane-pc-check
# What this check itself uses; the program needs none of it.
apt-get install -y -qq --no-install-recommends xvfb xauth x11-utils webkit2gtk-driver curl >/dev/null

voxtane-pc-check --version
scan=$(voxtane-pc-check --scan)
. /etc/os-release
grep -qF "\"osName\": \"Linux ($NAME $VERSION_ID)\"" <<<"$scan" ||
    { echo "$scan"; echo "--scan does not name this system, $NAME $VERSION_ID"; exit 1; }
grep -q '"cpuThreads": [1-9]' <<<"$scan" || { echo "$scan"; echo "--scan found no processor"; exit 1; }
echo "--scan ok on $PRETTY_NAME"

work=$(mktemp -d)
mkdir -m 700 "$work/runtime"
# The window, started by the driver with the driver's own environment: a home
# of its own and a site address where nothing listens.
window_check() {
    local port=4444 reply session tree text=''
    HOME=$work XDG_RUNTIME_DIR=$work/runtime VOXTANE_SITE_URL=http://127.0.0.1:9 NO_AT_BRIDGE=1 \
        WebKitWebDriver --port=$port --host=127.0.0.1 >"$work/driver.log" 2>&1 &
    local driver=$!
    for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/status" >/dev/null && break; sleep 0.1; done
    reply=$(curl -sS -X POST -H 'Content-Type: application/json' "http://127.0.0.1:$port/session" -d \
        '{"capabilities":{"alwaysMatch":{"webkitgtk:browserOptions":{"binary":"/usr/bin/voxtane-pc-check","args":["--automation"]}}}}')
    session=$(sed -n 's/.*"sessionId":"\([^"]*\)".*/\1/p' <<<"$reply")
    [ -n "$session" ] || { echo "$reply"; cat "$work/driver.log"; kill "$driver"; return 1; }
    for _ in $(seq 300); do
        text=$(curl -sS -X POST -H 'Content-Type: application/json' \
            "http://127.0.0.1:$port/session/$session/execute/sync" -d \
            '{"script":"const w = document.getElementById(\"welcome\"); return document.readyState === \"complete\" && w && !w.hidden ? w.innerText : \"\"","args":[]}')
        grep -q 'Connect to my account' <<<"$text" && break
        sleep 0.2
    done
    # xwininfo gives up on the whole tree when any window goes away while it
    # walks it (WebKit's short-lived helper windows do), so ask again.
    local titled=''
    for _ in $(seq 50); do
        if tree=$(xwininfo -root -tree 2>/dev/null) && grep -F '"Voxtane PC Check"' <<<"$tree"; then
            titled=yes
            break
        fi
        sleep 0.1
    done
    [ -n "$titled" ] || { xwininfo -root -tree; echo "no window titled Voxtane PC Check"; text=''; }
    curl -sS -X DELETE "http://127.0.0.1:$port/session/$session" >/dev/null || true
    kill "$driver" 2>/dev/null || true
    wait "$driver" 2>/dev/null || true
    grep -q 'Connect to my account' <<<"$text" || { echo "$text"; cat "$work/driver.log"; return 1; }
    echo "the window shows the welcome screen"
}
export work
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c "$(declare -f window_check); window_check"
echo "package ok on $PRETTY_NAME"
