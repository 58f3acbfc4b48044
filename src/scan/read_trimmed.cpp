/*
 * Reads the small files the scan uses as text: read_text takes a regular file up to a byte cap and
 * refuses text that is not UTF-8, and read_trimmed builds on it by stripping surrounding white
 * space.
 */
#include "scan/read_trimmed.hpp"

#include <fcntl.h>

#include "common/regular_file.hpp"
#include "common/utf8.hpp"

namespace voxtane {

std::optional<std::string> read_text(const std::filesystem::path& path, std::size_t max_bytes) {
    auto text = read_regular_file_at(AT_FDCWD, path.string(), max_bytes);
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    return text;
}

std::optional<std::string> read_trimmed(const std::filesystem::path& path) {
    auto text = read_text(path);
    if (!text) return std::nullopt;
    return std::string(trim_unicode_whitespace(*text));
}

}  // namespace voxtane
