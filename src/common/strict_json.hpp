#pragma once
// A JSON reader for outside input that must be taken exactly: a member that
// occurs twice in one object is an error rather than "last one wins", and
// arrays and objects nest no deeper than max_json_depth.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace voxtane {

// The deepest nesting of arrays and objects taken from outside, far above the
// two or three levels that the state file, the site's answers, the release
// manifest and the page's calls use. Copying, comparing and printing a value
// recurse once per level, so a value nested tens of thousands deep, which
// fits in a few hundred kilobytes, would overflow a thread's stack in
// whatever touched it next; the parser refuses it while it reads instead.
inline constexpr int max_json_depth = 32;

// The parsed value, or the reason it was refused. Leading and trailing white
// space is allowed; anything else after the value is not.
[[nodiscard]] std::expected<Json, std::string> parse_json_strict(std::string_view text);

// Integer readers that accept only JSON integers written without fraction or
// exponent and that fit the target type.
[[nodiscard]] std::optional<std::int32_t> json_int32(const Json& value);
[[nodiscard]] std::optional<std::int64_t> json_int64(const Json& value);
[[nodiscard]] std::optional<std::uint64_t> json_uint64(const Json& value);

}  // namespace voxtane
