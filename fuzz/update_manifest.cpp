// The release manifest reader: any text gives an offer, nothing, or a refusal,
// and an offer keeps the reader's promises.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/manifest.hpp"
#include "update/release.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace voxtane::update;
    auto read = parse_manifest(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read) {
        if (read.error().empty()) __builtin_trap();
        return 0;
    }
    if (!*read) return 0;
    const Release& release = **read;
    if (release.version.empty() || release.signature.empty()) __builtin_trap();
    if (release.size > package_size_limit) __builtin_trap();
    if (!is_allowed_url(release.url)) __builtin_trap();
    return 0;
}
