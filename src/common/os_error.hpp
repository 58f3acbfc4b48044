#pragma once
// Text for system errors, safe on every thread.

#include <expected>
#include <string>
#include <string_view>

namespace voxtane {

// The operating system's text for an errno value ("Permission denied").
// std::strerror may share one buffer between threads; this does not.
[[nodiscard]] std::string os_error_text(int error_number);

// Writes every byte, going on after interruptions and short writes; a failure
// answers the system's text.
[[nodiscard]] std::expected<void, std::string> write_all(int fd, std::string_view bytes);

}  // namespace voxtane
