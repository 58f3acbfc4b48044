#include "app/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "common/release_with.hpp"

namespace voxtane {

std::string_view content_security_policy() {
    // Account pictures come from the site's avatar hosts; everything else only
    // from the program itself, which is also where the bridge's calls go
    // (connect-src).
    // The page has no frames, and a frame is one more document that could try
    // the bridge, so none may load (child-src for engines that read it alone).
    return "default-src 'self'; "
           "img-src 'self' data: https://avatars.steamstatic.com https://avatars.akamai.steamstatic.com "
           "https://avatars.cloudflare.steamstatic.com; "
           "style-src 'self'; "
           "script-src 'self'; "
           "connect-src 'self'; "
           "frame-src 'none'; "
           "child-src 'none'";
}

std::string_view mime_type_for(std::string_view path) {
    struct Entry {
        std::string_view extension, mime;
    };
    static constexpr Entry table[] = {
        {".html", "text/html"},      {".css", "text/css"},          {".js", "text/javascript"},
        {".mjs", "text/javascript"}, {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},       {".ico", "image/x-icon"},
    };
    for (const auto& entry : table)
        if (path.ends_with(entry.extension)) return entry.mime;
    return "application/octet-stream";
}

namespace {

std::optional<std::string> decompress(std::span<const unsigned char> compressed) {
    std::unique_ptr<BrotliDecoderState, ReleaseWith<BrotliDecoderDestroyInstance>> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return std::nullopt;
    std::string out;
    const std::uint8_t* next_in = compressed.data();
    std::size_t available_in = compressed.size();
    for (;;) {
        std::uint8_t chunk[16384];
        std::uint8_t* next_out = chunk;
        std::size_t available_out = sizeof chunk;
        auto result =
            BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
    }
}

}  // namespace

ServedAsset serve_asset(std::string_view path) {
    if (path == "/" || path.empty()) path = "/index.html";
    auto assets = embedded_assets();
    auto found = std::find_if(assets.begin(), assets.end(), [&](const EmbeddedAsset& a) { return a.path == path; });
    if (found == assets.end()) return {404, "text/plain", "Not Found", std::nullopt};
    auto body = decompress(found->compressed);
    if (!body) return {500, "text/plain", "Damaged asset", std::nullopt};
    ServedAsset served{200, std::string(mime_type_for(path)), std::move(*body), std::nullopt};
    if (path == "/index.html") served.content_security_policy = std::string(content_security_policy());
    return served;
}

}  // namespace voxtane
