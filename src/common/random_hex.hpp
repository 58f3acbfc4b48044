#pragma once
// Random bytes from the kernel, and bytes as lowercase hex digits.

#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace voxtane {

// Fills `bytes` from the kernel's random source; on failure, the errno value.
[[nodiscard]] std::expected<void, int> fill_random(std::span<unsigned char> bytes);

// Two lowercase hex digits per byte, high nibble first.
[[nodiscard]] std::string to_hex(std::span<const unsigned char> bytes);

// `byte_count` random bytes as hex; on failure, the errno value.
[[nodiscard]] std::expected<std::string, int> random_hex(std::size_t byte_count);

}  // namespace voxtane
