# Checks the update settings: usable by the build (included) and on its own
# (cmake -DVOXTANE_UPDATE_ENDPOINT=... -DVOXTANE_UPDATE_PUBKEY=... -P this file).
#
# A release build must never carry a key that the program cannot use: such a
# build would refuse every update forever, so it is refused here instead.

function(voxtane_check_update_settings endpoint pubkey)
    if(endpoint STREQUAL "")
        return()
    endif()
    # Plain http only for loopback addresses, so local trials can serve a manifest;
    # no quotes, backslashes, spaces or control characters, so the value is a
    # plain C++ string literal and a plain URL.
    if(NOT endpoint MATCHES "^https://[^\"\\\\ \t\r\n]+$"
       AND NOT endpoint MATCHES "^http://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|\\[::1\\])(:[0-9]+)?(/[^\"\\\\ \t\r\n]*)?$")
        message(FATAL_ERROR "VOXTANE_UPDATE_ENDPOINT must be an https address (plain http only for a loopback address): ${endpoint}")
    endif()
    # A minisign Ed25519 public key is base64 of "Ed", an 8-byte key id and a 32-byte
    # key: 42 bytes, exactly 56 characters without padding, and "Ed" encodes as "RW"
    # followed by one of Q, R, S or T (the third character also holds key id bits).
    if(NOT pubkey MATCHES "^RW[QRST][A-Za-z0-9+/]+$")
        message(FATAL_ERROR "VOXTANE_UPDATE_PUBKEY is not a minisign Ed25519 public key "
                            "(give line 2 of the minisign.pub file): '${pubkey}'")
    endif()
    string(LENGTH "${pubkey}" pubkey_length)
    if(NOT pubkey_length EQUAL 56)
        message(FATAL_ERROR "VOXTANE_UPDATE_PUBKEY is not a minisign Ed25519 public key "
                            "(56 characters expected, ${pubkey_length} given): '${pubkey}'")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    voxtane_check_update_settings("${VOXTANE_UPDATE_ENDPOINT}" "${VOXTANE_UPDATE_PUBKEY}")
endif()
