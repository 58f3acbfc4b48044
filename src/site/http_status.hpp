#pragma once
// Reason phrases of the registered HTTP status codes, for error messages.

#include <string_view>

namespace voxtane {

// "Not Found" for 404; "<unknown status code>" for a code that has no phrase.
[[nodiscard]] std::string_view reason_phrase(long status);

}  // namespace voxtane
