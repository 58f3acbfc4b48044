/*
 * Draws random bytes from the kernel with getrandom and spells them as lowercase hex; random_hex
 * chains the two, so 8 bytes come back as 16 digits.
 */
#include "common/random_hex.hpp"

#include <sys/random.h>

#include <cerrno>
#include <vector>

namespace voxtane {

std::expected<void, int> fill_random(std::span<unsigned char> bytes) {
    std::size_t filled = 0;
    // getrandom may hand back fewer bytes than asked, so the loop asks again for the rest; an
    // interruption retries, any other error stops with errno.
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(errno);
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

std::string to_hex(std::span<const unsigned char> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return text;
}

std::expected<std::string, int> random_hex(std::size_t byte_count) {
    std::vector<unsigned char> bytes(byte_count);
    if (auto filled = fill_random(bytes); !filled) return std::unexpected(filled.error());
    return to_hex(bytes);
}

}  // namespace voxtane
