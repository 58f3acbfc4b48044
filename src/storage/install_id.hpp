#pragma once
// The shape of an install id, the name the token is filed under.

#include <string_view>

namespace voxtane {

// Whether `id` is 32 lowercase hex digits, the only form the program writes.
// The id names the token's file, and it is read from a file others may have
// written; anything else could name a path outside the data folder.
[[nodiscard]] bool is_install_id(std::string_view id);

}  // namespace voxtane
