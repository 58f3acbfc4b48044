#pragma once
// The page files compiled into the program, and how each request for one is answered.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace voxtane {

// The page is served under our own scheme; its origin is the only one it may talk to.
inline constexpr std::string_view app_scheme = "voxtane";
inline constexpr std::string_view app_origin = "voxtane://app";
inline constexpr std::string_view start_address = "voxtane://app/index.html";

struct EmbeddedAsset {
    std::string_view path;                      // "/index.html"
    std::span<const unsigned char> compressed;  // brotli
};

// Generated at build time from ui/.
const std::span<const EmbeddedAsset> embedded_assets();

[[nodiscard]] std::string_view content_security_policy();
[[nodiscard]] std::string_view mime_type_for(std::string_view path);

struct ServedAsset {
    int status = 200;
    std::string mime_type;
    std::string body;
    std::optional<std::string> content_security_policy;  // on the page document only
};

// Decompresses the asset for `path` ("/" is the page document). A path that is
// not in the table gets a 404 answer.
[[nodiscard]] ServedAsset serve_asset(std::string_view path);

}  // namespace voxtane
