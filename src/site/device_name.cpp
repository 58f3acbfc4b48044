#include "site/device_name.hpp"

#include <limits.h>
#include <unistd.h>

#include <array>

#include "common/utf8.hpp"

namespace voxtane {

std::string device_name_of(const std::optional<std::string>& host_name) {
    if (!host_name || !is_valid_utf8(*host_name) || trim_unicode_whitespace(*host_name).empty()) return "PC";
    return *host_name;
}

std::string device_name() {
    std::array<char, HOST_NAME_MAX + 1> buffer{};
    // A truncated name may lack its terminator; the last byte stays zero.
    if (gethostname(buffer.data(), buffer.size() - 1) != 0) return device_name_of(std::nullopt);
    return device_name_of(std::string(buffer.data()));
}

}  // namespace voxtane
