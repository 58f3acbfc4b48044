#!/usr/bin/env bash
# Validates the desktop files, builds the .deb from the build tree, unpacks it
# into a temporary root and checks that every file stands at its place.
set -euo pipefail
source_dir=$1 build_dir=$2

desktop-file-validate "$source_dir/packaging/com.voxtane.pccheck.desktop"
appstreamcli validate --no-net --pedantic "$source_dir/packaging/com.voxtane.pccheck.metainfo.xml"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/*.deb)
echo "built $(basename "$deb")"

dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/voxtane-pc-check \
            usr/share/applications/com.voxtane.pccheck.desktop \
            usr/share/metainfo/com.voxtane.pccheck.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/com.voxtane.pccheck.svg; do
    [ -e "$work/root/$file" ] || { echo "missing from the package: $file"; exit 1; }
done
[ -x "$work/root/usr/bin/voxtane-pc-check" ] || { echo "the program is not executable"; exit 1; }

fields=$(dpkg-deb -f "$deb" Package Version Depends)
echo "$fields"
grep -q '^Version: 0.1.1$' <<<"$fields"
# Dependencies computed from the binary name WebKitGTK and GTK.
grep -q 'libwebkit2gtk-4.1' <<<"$fields"
grep -q 'libgtk-3' <<<"$fields"

"$work/root/usr/bin/voxtane-pc-check" --version | grep -q '^Voxtane PC Check 0.1.1$'

# Start the unpacked program from its menu entry as a desktop does (gtk-launch
# reads the entry through GLib like a menu), then find its window by the class
# the entry names, so a mismatch between the two fails here. A private HOME and
# an unused loopback site address keep the run to itself.
entry_class=$(sed -n 's/^StartupWMClass=//p' "$work/root/usr/share/applications/com.voxtane.pccheck.desktop")
mkdir -p "$work/home"
stop_launched() {
    for exe in /proc/[0-9]*/exe; do
        [ "$(readlink "$exe" 2>/dev/null)" = "$work/root/usr/bin/voxtane-pc-check" ] || continue
        pid=${exe#/proc/}; kill "${pid%/exe}" 2>/dev/null || true
    done
}
launch_and_find_window() {
    HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_DATA_DIRS="$work/root/usr/share:/usr/share" \
        PATH="$work/root/usr/bin:$PATH" VOXTANE_SITE_URL=http://127.0.0.1:9 \
        gtk-launch com.voxtane.pccheck
    for _ in $(seq 1 300); do
        if xwininfo -root -tree | grep -F "\"Voxtane\": (\"$entry_class\"" >/dev/null; then
            stop_launched
            return 0
        fi
        sleep 0.1
    done
    stop_launched
    xwininfo -root -tree >&2
    echo "no window of class $entry_class after starting the menu entry" >&2
    return 1
}
export work entry_class
xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
    bash -c "$(declare -f stop_launched launch_and_find_window); launch_and_find_window"
echo "package ok"
