# The release-test program: the same program as voxtane-pc-check with the
# update check on, pointing at a manifest that the update end-to-end test
# serves on 127.0.0.1, and trusting a key made here for the tests only.
#
# Only src/update/built_in_setup.cpp is compiled again, against a settings
# header of its own; the entry object and every library are those of the
# real program (see built_in_setup.cpp for why the core's copy stays out).

# A key that guards nothing: made unencrypted (-W) in the build folder, once,
# and trusted only by this test program.
set(release_test_key_dir ${CMAKE_CURRENT_BINARY_DIR}/release-test-key)
set(release_test_secret_key ${release_test_key_dir}/test-only.key)
set(release_test_public_key ${release_test_key_dir}/test-only.pub)
if(NOT EXISTS ${release_test_public_key} OR NOT EXISTS ${release_test_secret_key})
    file(MAKE_DIRECTORY ${release_test_key_dir})
    file(REMOVE ${release_test_public_key} ${release_test_secret_key})
    execute_process(COMMAND ${MINISIGN} -G -W -p ${release_test_public_key} -s ${release_test_secret_key}
                    INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE keygen_error RESULT_VARIABLE keygen_status)
    if(NOT keygen_status EQUAL 0)
        message(FATAL_ERROR "minisign could not make the release-test key: ${keygen_error}")
    endif()
endif()
file(STRINGS ${release_test_public_key} release_test_public_lines)
list(GET release_test_public_lines 1 release_test_pubkey)

# The manifest's port is compiled in, so it cannot be picked free at test
# time. It is picked once per build folder below 32768: the kernel hands out
# ports from 32768 up for port-0 listeners and outgoing connections, so no
# other test's server or connection can be holding it.
if(NOT VOXTANE_RELEASE_TEST_PORT)
    string(RANDOM LENGTH 4 ALPHABET 0123456789 random_digits)
    math(EXPR picked_port "20000 + ${random_digits}")
    set(VOXTANE_RELEASE_TEST_PORT ${picked_port} CACHE STRING
        "Loopback port of the update end-to-end test's manifest (below 32768)")
endif()
set(release_test_endpoint "http://127.0.0.1:${VOXTANE_RELEASE_TEST_PORT}/latest.json")

# Shadows the build's own settings in this folder only.
set(VOXTANE_UPDATE_CHECK_ON true)
set(VOXTANE_UPDATE_ENDPOINT ${release_test_endpoint})
set(VOXTANE_UPDATE_PUBKEY ${release_test_pubkey})
voxtane_check_update_settings("${VOXTANE_UPDATE_ENDPOINT}" "${VOXTANE_UPDATE_PUBKEY}")
set(release_test_include_dir ${CMAKE_CURRENT_BINARY_DIR}/release-test-settings)
configure_file(${PROJECT_SOURCE_DIR}/cmake/update_settings.hpp.in
               ${release_test_include_dir}/update/update_settings.hpp @ONLY)

add_executable(voxtane-pc-check-release-test ${PROJECT_SOURCE_DIR}/src/update/built_in_setup.cpp)
# BEFORE: this header must win over the build's own, which the core puts on
# every include path.
target_include_directories(voxtane-pc-check-release-test BEFORE PRIVATE ${release_test_include_dir})
target_link_libraries(voxtane-pc-check-release-test PRIVATE voxtane_main)

# What the test needs to know about this program, in one file.
set(release_test_settings_file ${CMAKE_CURRENT_BINARY_DIR}/release-test.json)
file(GENERATE OUTPUT ${release_test_settings_file} CONTENT "{
  \"program\": \"$<TARGET_FILE:voxtane-pc-check-release-test>\",
  \"endpoint\": \"${release_test_endpoint}\",
  \"port\": ${VOXTANE_RELEASE_TEST_PORT},
  \"secretKey\": \"${release_test_secret_key}\",
  \"publicKey\": \"${release_test_public_key}\"
}
")
