#pragma once
// A JSON reader for outside input that must be taken exactly: a member that
// occurs twice in one object is an error rather than "last one wins".

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace voxtane {

// The parsed value, or the reason it was refused. Leading and trailing white
// space is allowed; anything else after the value is not.
[[nodiscard]] std::expected<Json, std::string> parse_json_strict(std::string_view text);

// Integer readers that accept only JSON integers written without fraction or
// exponent and that fit the target type.
[[nodiscard]] std::optional<std::int32_t> json_int32(const Json& value);
[[nodiscard]] std::optional<std::int64_t> json_int64(const Json& value);
[[nodiscard]] std::optional<std::uint64_t> json_uint64(const Json& value);

}  // namespace voxtane
