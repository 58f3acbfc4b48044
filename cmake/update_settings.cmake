# The update check's build switch. A release build names the manifest address
# and the release signing key; the check is on only when both are given. The
# values reach the core through a generated header.

set(VOXTANE_UPDATE_ENDPOINT "" CACHE STRING "Address of the release manifest; empty turns the update check off")
set(VOXTANE_UPDATE_PUBKEY "" CACHE STRING "Release signing key: line 2 of the minisign public key file")

include(${CMAKE_CURRENT_LIST_DIR}/update_key_check.cmake)
voxtane_check_update_settings("${VOXTANE_UPDATE_ENDPOINT}" "${VOXTANE_UPDATE_PUBKEY}")

if(NOT VOXTANE_UPDATE_ENDPOINT STREQUAL "" AND NOT VOXTANE_UPDATE_PUBKEY STREQUAL "")
    set(VOXTANE_UPDATE_CHECK_ON true)
    message(STATUS "Update check on: ${VOXTANE_UPDATE_ENDPOINT}")
else()
    set(VOXTANE_UPDATE_CHECK_ON false)
    if(NOT VOXTANE_UPDATE_PUBKEY STREQUAL "")
        message(WARNING "VOXTANE_UPDATE_PUBKEY is set without VOXTANE_UPDATE_ENDPOINT: the update check stays off")
    endif()
endif()

# The core adds ${CMAKE_BINARY_DIR}/generated to its include path.
configure_file(${CMAKE_CURRENT_LIST_DIR}/update_settings.hpp.in
               ${CMAKE_BINARY_DIR}/generated/update/update_settings.hpp @ONLY)
