#!/usr/bin/env bash
# Runs the end-to-end tests against a built program: every test file gets its
# own Xvfb and WebKitWebDriver from tests/e2e/harness.mjs, so no display of the
# caller is needed or touched.
#   scripts/run-e2e.sh [build-dir] [node --test options...] [test files...]
# Without test files it runs every file in tests/e2e/; for example
#   scripts/run-e2e.sh build tests/e2e/cli.test.mjs
#   scripts/run-e2e.sh build --test-name-pattern='French' tests/e2e/flows.test.mjs
set -euo pipefail
cd "$(dirname "$0")/.."

# The build folder comes first when given; a test file or an option there means build/.
build_dir=build
if [ $# -gt 0 ] && [ -d "$1" ]; then
    build_dir=$1
    shift
fi
export VOXTANE_BINARY=${VOXTANE_BINARY:-$build_dir/src/shell/voxtane-pc-check}
# The release-test program and its test key and manifest port (tests/e2e/release_test_program.cmake).
export VOXTANE_RELEASE_TEST=${VOXTANE_RELEASE_TEST:-$build_dir/tests/e2e/release-test.json}
# The X input helper for real clicks and keys (tests/e2e/x_input.cpp).
export VOXTANE_X_INPUT=${VOXTANE_X_INPUT:-$build_dir/tests/e2e/voxtane-x-input}
export VOXTANE_TEST_SECRET_SERVICE=${VOXTANE_TEST_SECRET_SERVICE:-$build_dir/tests/voxtane-test-secret-service}
export VOXTANE_TEST_OPEN_URI_PORTAL=${VOXTANE_TEST_OPEN_URI_PORTAL:-$build_dir/tests/voxtane-test-open-uri-portal}
export VOXTANE_TEST_NAME_HOLDER=${VOXTANE_TEST_NAME_HOLDER:-$build_dir/tests/voxtane-test-name-holder}
if [ ! -x "$VOXTANE_BINARY" ]; then
    echo "no program at $VOXTANE_BINARY: build it first (cmake --build $build_dir --target voxtane-pc-check)" >&2
    exit 1
fi
[ -d node_modules/selenium-webdriver ] || npm ci --no-audit --no-fund --loglevel=error

# The program must not find the caller's desktop: no session bus, no display,
# no accessibility bus to wait for.
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
export NO_AT_BRIDGE=1
# Options go to node as they are; anything else names a test file.
options=() files=()
for argument in "$@"; do
    if [[ $argument == -* ]]; then
        options+=("$argument")
    elif [ -f "$argument" ]; then
        files+=("$argument")
    else
        echo "no test file $argument" >&2
        exit 2
    fi
done
((${#files[@]})) || files=(tests/e2e/)

# A test that waits on something that never comes fails after three minutes
# instead of holding the run until ctest's limit.
exec node --test --test-concurrency=1 --test-timeout=180000 "${options[@]}" "${files[@]}"
