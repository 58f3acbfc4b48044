#pragma once
// The name under which this computer appears in the user's account.

#include <optional>
#include <string>

namespace voxtane {

// The host name unchanged when it is valid UTF-8 and not blank, else "PC".
[[nodiscard]] std::string device_name_of(const std::optional<std::string>& host_name);

// The operating system's host name, through device_name_of.
[[nodiscard]] std::string device_name();

}  // namespace voxtane
