#pragma once
// Text for system errors, safe on every thread.

#include <string>

namespace voxtane {

// The operating system's text for an errno value ("Permission denied").
// std::strerror may share one buffer between threads; this does not.
[[nodiscard]] std::string os_error_text(int error_number);

}  // namespace voxtane
