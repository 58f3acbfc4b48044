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

# The packaged program starts from its menu entry's command line.
"$work/root/usr/bin/voxtane-pc-check" --version | grep -q '^Voxtane PC Check 0.1.1$'
echo "package ok"
