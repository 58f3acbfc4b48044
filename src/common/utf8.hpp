#pragma once
#include <string>
#include <string_view>

namespace voxtane {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Unicode white space, as used for trimming text read from files and tools.
[[nodiscard]] std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace voxtane
