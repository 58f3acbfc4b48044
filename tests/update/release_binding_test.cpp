#include "update/release_binding.hpp"

#include <gtest/gtest.h>

namespace voxtane::update {
namespace {

TEST(ReleaseBinding, NeedsThisAppPlatformAndTheManifestVersionExactlyOnce) {
    struct Case {
        const char* name;
        std::string comment;
        bool accepted;
    };
    const Case cases[] = {
        {"as the release script writes it", "app:com.voxtane.pccheck\tversion:1.2.3\tplatform:linux-x86_64", true},
        {"other order and other keys",
         "timestamp:1714564800\tplatform:linux-x86_64\tversion:1.2.3\tnote\t"
         "app:com.voxtane.pccheck\tfile:voxtane-pc-check",
         true},
        {"another version", "app:com.voxtane.pccheck\tversion:1.2.2\tplatform:linux-x86_64", false},
        {"same precedence, other text", "app:com.voxtane.pccheck\tversion:1.2.3+build\tplatform:linux-x86_64", false},
        {"another platform", "app:com.voxtane.pccheck\tversion:1.2.3\tplatform:linux-aarch64", false},
        {"another app", "app:com.example.other\tversion:1.2.3\tplatform:linux-x86_64", false},
        {"version twice", "app:com.voxtane.pccheck\tversion:1.2.3\tversion:1.2.3\tplatform:linux-x86_64", false},
        {"app twice", "app:com.voxtane.pccheck\tapp:com.voxtane.pccheck\tversion:1.2.3\tplatform:linux-x86_64", false},
        {"platform twice, one other",
         "app:com.voxtane.pccheck\tversion:1.2.3\tplatform:linux-x86_64\tplatform:windows-x86_64", false},
        {"no version", "app:com.voxtane.pccheck\tplatform:linux-x86_64", false},
        {"no app", "version:1.2.3\tplatform:linux-x86_64", false},
        {"no platform", "app:com.voxtane.pccheck\tversion:1.2.3", false},
        {"spaces instead of tabs", "app:com.voxtane.pccheck version:1.2.3 platform:linux-x86_64", false},
        {"minisign's default comment", "timestamp:1714564800\tfile:voxtane-pc-check\thashed", false},
        {"empty", "", false},
        {"padded value", "app:com.voxtane.pccheck\tversion: 1.2.3\tplatform:linux-x86_64", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_release_binding(c.comment, "1.2.3").has_value(), c.accepted);
    }
    EXPECT_TRUE(check_release_binding(release_trusted_comment("1.2.3"), "1.2.3"));
}

}  // namespace
}  // namespace voxtane::update
