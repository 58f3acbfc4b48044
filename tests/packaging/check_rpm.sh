#!/usr/bin/env bash
# Builds the RPM from the build tree beside the .deb that check_package.sh
# built, runs rpmlint on it, and checks that it holds the .deb's files byte for
# byte, carries the .deb's summary and description, and requires exactly the
# shared libraries the program links.
#   check_rpm.sh SOURCE_DIR BUILD_DIR DEB WORK_DIR
set -euo pipefail
source_dir=$1 build_dir=$2 deb=$3 work=$4

(cd "$work" && cpack --config "$build_dir/CPackConfig.cmake" -G RPM -B "$work/rpm" >/dev/null)
rpm_file=$work/rpm/voxtane-pc-check-0.1.1.x86_64.rpm
[ -f "$rpm_file" ] || { ls "$work/rpm"; echo "cpack -G RPM did not write $(basename "$rpm_file")"; exit 1; }
echo "built $(basename "$rpm_file")"

# Errors fail; warnings are shown. packaging/rpmlint.toml says which two
# errors are let through and why.
rpmlint_output=$(rpmlint --config "$source_dir/packaging/rpmlint.toml" "$rpm_file" 2>&1) || true
echo "$rpmlint_output"
grep -q ' 0 errors' <<<"$rpmlint_output" || { echo "rpmlint found errors in $(basename "$rpm_file")"; exit 1; }

mkdir "$work/rpm-root"
rpm2cpio "$rpm_file" | (cd "$work/rpm-root" && cpio -idm --quiet)
[ -d "$work/root" ] || dpkg-deb -x "$deb" "$work/root"
diff -r "$work/root" "$work/rpm-root" || { echo "the RPM's files differ from the .deb's"; exit 1; }
[ -x "$work/rpm-root/usr/bin/voxtane-pc-check" ] || { echo "the RPM's program is not executable"; exit 1; }

query() { rpm -qp --queryformat "$1" "$rpm_file"; }
[ "$(query '%{NAME} %{VERSION}')" = "voxtane-pc-check 0.1.1" ] || { query '%{NAME} %{VERSION}\n'; exit 1; }
[ "$(query '%{SUMMARY}')" = "$(dpkg-deb -f "$deb" Description | head -1)" ] ||
    { echo "the RPM's summary differs from the .deb's: $(query '%{SUMMARY}')"; exit 1; }
# The .deb's extended description, from its control file's layout back to text.
deb_description=$(dpkg-deb -f "$deb" Description | tail -n +2 | sed 's/^ //; s/^\.$//')
if [ "$(query '%{DESCRIPTION}')" != "$deb_description" ]; then
    echo "the RPM's description differs from the .deb's:"
    diff <(echo "$deb_description") <(query '%{DESCRIPTION}\n') || true
    exit 1
fi

# The libraries rpmbuild found are those the program names itself, no more
# and no fewer: the dependencies come from the binary, not from a list.
needed=$(readelf -d "$work/rpm-root/usr/bin/voxtane-pc-check" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)
required=$(rpm -qp --requires "$rpm_file" | sed -n 's/^\(lib[^(]*\.so[^(]*\)(.*/\1/p' | sort -u)
if [ -z "$needed" ] || [ "$needed" != "$required" ]; then
    echo "the RPM's library dependencies differ from the program's:"
    diff <(echo "$needed") <(echo "$required") || true
    exit 1
fi
grep -qx 'libwebkit2gtk-4.1.so.0' <<<"$required"
grep -qx 'libgtk-3.so.0' <<<"$required"
echo "rpm ok: requires $(wc -l <<<"$required") libraries"
