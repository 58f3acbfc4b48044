/*
 * Turns error codes into the exact strings the page expects, and wraps an error as a two-field
 * JSON object.
 */
#include "common/command_error.hpp"

namespace voxtane {

std::string_view to_string(ErrorCode code) {
    switch (code) {
        case ErrorCode::storage: return "storage";
        case ErrorCode::no_scan: return "no_scan";
        case ErrorCode::not_linked: return "not_linked";
        case ErrorCode::network: return "network";
        case ErrorCode::no_link: return "no_link";
        case ErrorCode::revoked: return "revoked";
        case ErrorCode::server: return "server";
    }
    // Reached only for a value outside the enum's cases, which then reads as a server error.
    return "server";
}

Json to_json(const CommandError& error) {
    Json object = Json::object();
    object["code"] = std::string(to_string(error.code));
    object["message"] = error.message;
    return object;
}

}  // namespace voxtane
