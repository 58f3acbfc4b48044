#pragma once
// The text of a card name read from a tool or a file, made safe to show.

#include <string>
#include <string_view>

namespace voxtane {

// `text` without control characters (C0, DEL, C1) and whole terminal control
// sequences (CSI, OSC and the other string sequences, 7-bit and 8-bit), the
// Unicode bidirectional marks, overrides and isolates, zero-width characters,
// the byte order mark and the line and paragraph separators. Bytes that are
// not UTF-8 are kept as they are (the scan's readers refuse such text).
[[nodiscard]] std::string without_control_characters(std::string_view text);

}  // namespace voxtane
