#include "scan/read_trimmed.hpp"

#include <fstream>
#include <iterator>

#include "common/utf8.hpp"

namespace voxtane {

std::optional<std::string> read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A folder opens but fails on the first read.
    if (in.bad() || (!in.eof() && in.fail())) return std::nullopt;
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::optional<std::string> read_trimmed(const std::filesystem::path& path) {
    auto text = read_text(path);
    if (!text) return std::nullopt;
    return std::string(trim_unicode_whitespace(*text));
}

}  // namespace voxtane
