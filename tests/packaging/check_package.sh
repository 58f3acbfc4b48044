#!/usr/bin/env bash
# Validates the desktop files, builds the .deb from the build tree, runs
# Debian's lintian on it, unpacks it into a temporary root and checks that
# every file stands at its place and the manual page matches the program; then
# builds the RPM and checks it against the .deb (check_rpm.sh).
set -euo pipefail
source_dir=$1 build_dir=$2

# Debian 12's desktop-file-validate predates version 1.5 of the entry format
# and so calls its SingleMainWindow key unknown; that one message is let
# through (lintian below knows the key and checks the entry again), any other
# fails.
validation=$(desktop-file-validate "$source_dir/packaging/com.voxtane.pccheck.desktop" 2>&1 |
    grep -v 'error: file contains key "SingleMainWindow" in group "Desktop Entry", but keys extending' || true)
[ -z "$validation" ] || { echo "$validation"; exit 1; }
grep -qx 'SingleMainWindow=true' "$source_dir/packaging/com.voxtane.pccheck.desktop"
appstreamcli validate --no-net --pedantic "$source_dir/packaging/com.voxtane.pccheck.metainfo.xml"

# The menu shows the entry's Comment under the name: it is the AppStream
# summary, a line for users, in English and in French; the entry is found by
# keywords in both languages; the store page has its description in both.
entry=$source_dir/packaging/com.voxtane.pccheck.desktop
metainfo=$source_dir/packaging/com.voxtane.pccheck.metainfo.xml
summary=$(sed -n 's|^ *<summary>\(.*\)</summary>$|\1|p' "$metainfo")
summary_fr=$(sed -n 's|^ *<summary xml:lang="fr">\(.*\)</summary>$|\1|p' "$metainfo")
[ -n "$summary" ] && [ -n "$summary_fr" ] || { echo "the metainfo needs a summary in English and in French"; exit 1; }
for line in "Comment=$summary" "Comment[fr]=$summary_fr"; do
    grep -qxF "$line" "$entry" || { echo "the menu entry lacks the line: $line"; exit 1; }
done
for key in 'Keywords' 'Keywords\[fr\]'; do
    grep -qx "$key=[^;]\{1,\}\(;[^;]\{1,\}\)*;" "$entry" || { echo "the menu entry lacks $key"; exit 1; }
done
description=$(sed -n '/^  <description>$/,/^  <\/description>$/p' "$metainfo")
paragraphs=$(grep -c '^ *<p>$' <<<"$description" || true)
paragraphs_fr=$(grep -c '^ *<p xml:lang="fr">$' <<<"$description" || true)
[ "$paragraphs" -gt 0 ] && [ "$paragraphs" = "$paragraphs_fr" ] ||
    { echo "the description has $paragraphs paragraphs in English and $paragraphs_fr in French"; exit 1; }

work=$(mktemp -d)
# The started program may bring up the document portal, which mounts its file
# system below the private HOME and can outlive the program: unmount first.
cleanup() {
    awk -v work="$work" 'index($2, work "/") == 1 { print $2 }' /proc/mounts | sort -r |
        while read -r mount_point; do umount -l "$mount_point" 2>/dev/null || fusermount3 -uz "$mount_point" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
(cd "$work" && cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/*.deb)
echo "built $(basename "$deb")"

# Any error or warning fails; informational tags are shown, not counted.
# lintian only advises against root, but an unprivileged run is what Debian's
# own checks do, so run it so when there is a user to run it as.
lintian_as=()
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
    chmod 755 "$work" "$work/out"
    chmod 644 "$deb"
    lintian_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$work")
fi
# From the package's own folder: the caller's may be one that user cannot enter.
(cd "$work" && "${lintian_as[@]}" lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb") ||
    { echo "lintian found errors or warnings in $(basename "$deb")"; exit 1; }

dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/voxtane-pc-check \
            usr/share/applications/com.voxtane.pccheck.desktop \
            usr/share/metainfo/com.voxtane.pccheck.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/com.voxtane.pccheck.svg \
            usr/share/man/man1/voxtane-pc-check.1.gz \
            usr/share/doc/voxtane-pc-check/copyright \
            usr/share/doc/voxtane-pc-check/changelog.gz; do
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

# The manual page lists exactly the options --help prints, each with the same
# text, and names the version --version prints.
program="$work/root/usr/bin/voxtane-pc-check"
manual=$(zcat "$work/root/usr/share/man/man1/voxtane-pc-check.1.gz")
help_options=$("$program" --help | sed -n 's/^  \(\(-[a-z], \)\{0,1\}--[a-z-]*\)  *\(.*\)$/\1 \3/p')
[ -n "$help_options" ] || { echo "no options found in --help"; exit 1; }
manual_options=$(awk '/^\.SH /{in_options = ($2 == "OPTIONS")}
    in_options && /^\.TP/{getline flag; getline text; sub(/^\.B /, "", flag); gsub(/\\-/, "-", flag); print flag, text}' \
    <<<"$manual")
if [ "$help_options" != "$manual_options" ]; then
    echo "the manual page's options differ from --help:"
    diff <(echo "$help_options") <(echo "$manual_options") || true
    exit 1
fi
version=$("$program" --version)
grep -qF "\"$version\"" <<<"$manual" || { echo "the manual page does not name \"$version\""; exit 1; }

# The RPM of the same build holds the same files.
"$source_dir/tests/packaging/check_rpm.sh" "$source_dir" "$build_dir" "$deb" "$work"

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
        if xwininfo -root -tree | grep -F "\"Voxtane PC Check\": (\"$entry_class\"" >/dev/null; then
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
