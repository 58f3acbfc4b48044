#pragma once
// The text of a card name read from a tool or a file, made safe to show.

#include <string>
#include <string_view>

namespace voxtane {

// `text` without C0 control characters, DEL and the Unicode bidirectional
// overrides and isolates (U+202A to U+202E, U+2066 to U+2069). `text` must be
// valid UTF-8, as every tool output and file the scan reads is.
[[nodiscard]] std::string without_control_characters(std::string_view text);

}  // namespace voxtane
