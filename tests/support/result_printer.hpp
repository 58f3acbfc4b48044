/*
 * PrintTo overloads in namespace voxtane, which gtest finds through the argument's type. A failed
 * Result prints its error as JSON, a Json value prints its text, and any other value prints
 * "(value)".
 */
#pragma once
// Readable gtest output for command results and errors.

#include <ostream>

#include "common/command_error.hpp"

namespace voxtane {

inline void PrintTo(ErrorCode code, std::ostream* out) {
    *out << to_string(code);
}

inline void PrintTo(const CommandError& error, std::ostream* out) {
    *out << to_json(error).dump();
}

template <class T>
void PrintTo(const Result<T>& result, std::ostream* out) {
    if (!result) return PrintTo(result.error(), out);
    if constexpr (std::is_same_v<T, Json>)
        *out << result->dump();
    else
        *out << "(value)";
}

}  // namespace voxtane
