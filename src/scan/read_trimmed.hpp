#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace voxtane {

// The file's text without leading and trailing white space (possibly empty), or
// nothing when the file cannot be read or is not UTF-8.
[[nodiscard]] std::optional<std::string> read_trimmed(const std::filesystem::path& path);

// The file's whole text, or nothing when it cannot be read or is not UTF-8.
[[nodiscard]] std::optional<std::string> read_text(const std::filesystem::path& path);

}  // namespace voxtane
