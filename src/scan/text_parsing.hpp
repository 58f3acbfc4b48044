#pragma once
// Small text helpers shared by the parsers of tool outputs and kernel files.
// Every number parser takes the whole text or nothing: "12abc" is not 12.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxtane::scan_text {

// Pieces between line feeds, in order; a final line feed adds no empty piece.
[[nodiscard]] std::vector<std::string_view> split_lines(std::string_view text);
// Tokens separated by runs of ASCII white space; leading and trailing space is ignored.
[[nodiscard]] std::vector<std::string_view> split_whitespace(std::string_view text);
[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::string to_lower_ascii(std::string_view text);
[[nodiscard]] bool contains(std::string_view text, std::string_view part);

// Decimal integers with an optional leading "+" or "-".
[[nodiscard]] std::optional<std::int32_t> parse_int32(std::string_view text);
[[nodiscard]] std::optional<std::uint64_t> parse_uint64(std::string_view text);
// Hexadecimal digits of either case, with an optional leading "+", no "0x".
[[nodiscard]] std::optional<std::uint32_t> parse_hex_uint32(std::string_view text);
// A decimal floating-point number as a 32-bit float ("inf" and "nan" included).
[[nodiscard]] std::optional<float> parse_float32(std::string_view text);

}  // namespace voxtane::scan_text
