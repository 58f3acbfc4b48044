#pragma once
// The one error record every command fails with, and the seven codes the page
// maps to its own texts. The codes travel as exact strings.

#include <expected>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace voxtane {

enum class ErrorCode { storage, no_scan, not_linked, network, no_link, revoked, server };

[[nodiscard]] std::string_view to_string(ErrorCode code);

struct CommandError {
    ErrorCode code;
    std::string message;

    friend bool operator==(const CommandError&, const CommandError&) = default;
};

template <class T>
using Result = std::expected<T, CommandError>;

[[nodiscard]] inline std::unexpected<CommandError> fail(ErrorCode code, std::string message) {
    return std::unexpected(CommandError{code, std::move(message)});
}

// {"code": ..., "message": ...}, code first.
[[nodiscard]] Json to_json(const CommandError& error);

}  // namespace voxtane
