#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace voxtane {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// The number of characters (code points) of UTF-8 text: every byte that does
// not continue a character starts one.
[[nodiscard]] std::size_t utf8_length(std::string_view text);

// Unicode white space, as used for trimming text read from files and tools.
[[nodiscard]] std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace voxtane
