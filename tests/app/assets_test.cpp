/*
 * Checks the page assets embedded in the program against the ui folder of the source tree. Each
 * file there must be served with status 200 and exactly its source bytes, and the count of files
 * must equal the embedded set. The other tests pin the MIME type chosen for each extension and the
 * security policy header, which only the page document carries.
 */
#include "app/assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

TEST(Assets, EveryPageFileDecompressesToItsSourceBytes) {
    const std::filesystem::path ui = std::filesystem::path(VOXTANE_SOURCE_DIR) / "ui";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ui)) {
        const std::string path = "/" + entry.path().filename().string();
        SCOPED_TRACE(path);
        auto served = serve_asset(path);
        EXPECT_EQ(served.status, 200);
        EXPECT_EQ(served.body, test_support::read_file(entry.path()));
        ++files;
    }
    // Comparing the count with embedded_assets().size() also catches an embedded asset with no
    // source file, which the loop over the folder alone could not see.
    EXPECT_EQ(files, embedded_assets().size());
}

TEST(Assets, AnswersWithTheMimeTypeOfTheExtension) {
    struct {
        const char* path;
        const char* mime;
    } cases[] = {
        {"/index.html", "text/html"},
        {"/styles.css", "text/css"},
        {"/app.js", "text/javascript"},
        {"/icon.svg", "image/svg+xml"},
        {"/data.bin", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.path), c.mime) << c.path;
}

TEST(Assets, OnlyThePageDocumentCarriesThePolicyAndUnknownPathsAre404) {
    auto root = serve_asset("/");
    auto page = serve_asset("/index.html");
    EXPECT_EQ(root.body, page.body);
    ASSERT_TRUE(page.content_security_policy);
    EXPECT_EQ(*page.content_security_policy,
              "default-src 'self'; img-src 'self' data: https://avatars.steamstatic.com "
              "https://avatars.akamai.steamstatic.com https://avatars.cloudflare.steamstatic.com; "
              "style-src 'self'; script-src 'self'; connect-src 'self'; frame-src 'none'; child-src 'none'");
    // Each must miss: an unknown name, a path that climbs out with "..", a trailing slash, and a
    // path without the leading slash. A miss carries no policy.
    for (const char* missing : {"/nope.js", "/../CMakeLists.txt", "/index.html/", "index.html"}) {
        SCOPED_TRACE(missing);
        auto served = serve_asset(missing);
        EXPECT_EQ(served.status, 404);
        EXPECT_FALSE(served.content_security_policy);
    }
}

}  // namespace
}  // namespace voxtane
