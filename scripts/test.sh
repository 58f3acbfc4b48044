#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the C++ tests (also
# under AddressSanitizer and UndefinedBehaviorSanitizer), the page's own tests,
# the end-to-end tests in the real window under Xvfb, and a short fuzzing run.
#   bash scripts/test.sh [--no-sanitizer-builds]
# --no-sanitizer-builds leaves out the two clang and sanitizer builds (the C++
# tests under the sanitizers, and fuzzing): a second pass on another Debian
# release runs everything else (scripts/test-in-debian.sh, .ci/run).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

sanitizer_builds=1
for argument in "$@"; do
    case $argument in
        --no-sanitizer-builds) sanitizer_builds=0 ;;
        *) echo "usage: bash scripts/test.sh [--no-sanitizer-builds]" >&2; exit 2 ;;
    esac
done

# Each stage's heading, and how long the one before it took.
stage_name='' stage_started=$SECONDS
stage() {
    [ -z "$stage_name" ] || printf '(%s: %d s)\n' "$stage_name" $((SECONDS - stage_started))
    stage_name=$* stage_started=$SECONDS
    printf '\n==== %s\n' "$*"
}

# A skipped test is a failure unless the run allows skips (VOXTANE_ALLOW_SKIPS=1):
# a machine without the rights a fault test needs would otherwise stay green
# without ever running it. Reads test output (googletest's and node's TAP) from
# the files given and prints each skipped test with its reason.
check_skips() {
    local what=$1 skipped
    shift
    skipped=$(awk '
        /^\[ RUN      \] / { name = $4; reason = ""; skipping = 0; next }
        / Skipped$/ && name != "" { skipping = 1; next }
        skipping && /^\[  SKIPPED \] / { print "  " name ": " (reason == "" ? "(no reason given)" : reason); skipping = 0; next }
        skipping && NF { reason = reason (reason == "" ? "" : " ") $0; next }
        /^ *ok [0-9]+ - .* # SKIP/ { sub(/^ *ok [0-9]+ - /, ""); sub(/ # SKIP */, ": "); print "  " $0 ($0 ~ /: $/ ? "(no reason given)" : "") }
    ' "$@" | sort -u)
    [ -z "$skipped" ] && return 0
    printf '%s: skipped tests:\n%s\n' "$what" "$skipped" >&2
    if [ "${VOXTANE_ALLOW_SKIPS:-0}" = 1 ]; then
        echo "(allowed by VOXTANE_ALLOW_SKIPS=1)" >&2
        return 0
    fi
    echo "a skipped test fails the run; set VOXTANE_ALLOW_SKIPS=1 where these may not run" >&2
    return 1
}

stage "dependencies"
bash scripts/install-deps.sh

# One format for every file, so that a change shows only what it changes:
# .clang-format for C++ (Debian 12's clang-format 14, the same on every
# machine), .prettierrc.json for the JavaScript (double quotes, as the page's
# own code was written). Other clang-format versions lay out some lines
# differently (Debian 13's 19 does), so the C++ is checked only by version 14;
# Prettier is pinned by package-lock.json and checks everywhere.
stage "format"
clang_format_version=$(clang-format --version | sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p')
if [ "$clang_format_version" = 14 ]; then
    git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run --Werror
else
    echo "C++ format not checked: clang-format ${clang_format_version:-?} is not the 14 the code is kept in" \
        "(Debian 12's); the run on Debian 12 checks it"
fi
npx --no-install prettier --check "ui/**/*.js" "tests/**/*.mjs" "scripts/**/*.mjs" "bench/**/*.mjs"

stage "build"
# Every setting named: the build folder may hold another run's choices
# (a developer's own configure; scripts/run.sh keeps to build-run/).
cmake -S . -B build -G Ninja -DVOXTANE_WERROR=ON -DVOXTANE_BUILD_TESTS=ON -DVOXTANE_BUILD_SHELL=ON \
    -DVOXTANE_SANITIZE=OFF >/dev/null
cmake --build build -j"$jobs"

# The C++ tests include the end-to-end tests in the real window (Xvfb and
# WebKitWebDriver, started by the tests themselves) and the package check.
stage "C++ and end-to-end tests"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"
check_skips "C++ and end-to-end tests" build/Testing/Temporary/LastTest.log

# Two time zones a day apart (UTC+14 and UTC-11): dates must not depend on where the run happens.
stage "page tests"
for zone in Pacific/Kiritimati Pacific/Pago_Pago; do
    [ -e "/usr/share/zoneinfo/$zone" ] || { echo "no time zone data for $zone: install tzdata" >&2; exit 1; }
    echo "TZ=$zone"
    TZ=$zone node --test --test-reporter=tap tests/ui/ | tee "build/page-tests-${zone//\//-}.tap"
    check_skips "page tests in $zone" "build/page-tests-${zone//\//-}.tap"
done

if [ "$sanitizer_builds" = 0 ]; then
    stage "all tests passed (without the sanitizer builds and fuzzing)"
    exit 0
fi

stage "C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DVOXTANE_WERROR=ON -DVOXTANE_SANITIZE=ON -DVOXTANE_BUILD_SHELL=OFF \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$jobs"
check_skips "C++ tests under the sanitizers" build-asan/Testing/Temporary/LastTest.log

if [ -x scripts/fuzz.sh ]; then
    stage "fuzzing, briefly"
    bash scripts/fuzz.sh 10
fi

stage "all tests passed"
