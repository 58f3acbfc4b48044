#!/bin/sh
# Screenshots of the page in headless Chromium against the stand-in bridge, for looking at
# the layout while working on it: tests/ui/harness/screenshots.sh OUTDIR
set -eu
out=${1:?output folder}
here=$(cd "$(dirname "$0")" && pwd)
port=8765
mkdir -p "$out"
node "$here/serve.mjs" $port >/dev/null &
server=$!
profile=$(mktemp -d)
trap 'kill $server; rm -rf "$profile"' EXIT
sleep 0.5
shot() { # name width height query
    chromium --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
        --disable-sync --no-first-run --user-data-dir="$profile" --hide-scrollbars \
        --window-size="$2,$3" --virtual-time-budget=3000 --screenshot="$out/$1.png" \
        "http://127.0.0.1:$port/index.html?$4" 2>/dev/null
}
shot welcome 1040 720 "scenario=first"
shot welcome-scanning 1040 720 "scenario=linking"
shot link-code 1040 720 "scenario=linking&press=%23welcome-action%20button"
shot link-code-fr 1040 720 "scenario=linking&lang=fr&press=%23welcome-action%20button"
shot main-scanning 1040 720 "scenario=scanning"
shot main 1040 720 "scenario=linked"
shot main-fr 1040 720 "scenario=linked&lang=fr"
shot main-narrow 860 1400 "scenario=linked"
shot unsynced 1040 720 "scenario=unsynced"
shot update 1040 720 "scenario=update&press=%23update%20button"
shot unlink-confirm 1040 720 "scenario=linked&press=.btn-danger"
