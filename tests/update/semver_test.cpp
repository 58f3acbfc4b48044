/*
 * Checks the strict semantic-version parser and its precedence comparison. One test feeds lists of
 * accepted and refused strings to parse_semver. The other walks an ascending list pair by pair and
 * checks a few pairs that must compare equal. Each expectation streams or traces the text under
 * test, so a failure names its case.
 */
#include "update/semver.hpp"

#include <gtest/gtest.h>

namespace voxtane::update {
namespace {

TEST(SemVer, RefusesEverythingThatIsNotAStrictVersion) {
    // The accepted list includes a major of 18446744073709551615, the largest 64-bit unsigned
    // value, while the refused list has 18446744073709551616, one more. The parser must therefore
    // refuse overflow rather than wrap. "1.0.0-x-y.--" shows that hyphens alone form valid
    // identifiers.
    const char* valid[] = {"0.1.1",
                           "1.0.0",
                           "10.20.30",
                           "1.0.0-alpha",
                           "1.0.0-alpha.1",
                           "1.0.0-0.3.7",
                           "1.0.0-x.7.z.92",
                           "1.0.0+20130313144700",
                           "1.0.0-beta+exp.sha.5114f85",
                           "1.0.0-x-y.--",
                           "18446744073709551615.0.0",
                           "1.0.0+001"};
    for (auto text : valid) EXPECT_TRUE(parse_semver(text)) << text;

    // Refused forms include leading zeros in numeric parts ("01.0.0", "1.0.0-01"), empty
    // identifiers ("1.0.0-", "a..b"), surrounding whitespace, a non-ASCII letter, a second '+' and
    // too few or too many numeric parts.
    const char* invalid[] = {"",        "v1.0.0",     "1.0",           "1",          "1.0.0.0",
                             "01.0.0",  "1.02.0",     "1.0.03",        "1.0.0-01",   "1.0.0-",
                             "1.0.0+",  "1.0.0-a..b", "1.0.0+a..b",    " 1.0.0",     "1.0.0 ",
                             "1.0.0\n", "-1.0.0",     "1.0.0-ä",       "1.0.0_beta", "18446744073709551616.0.0",
                             "1.0.x",   "+1.0.0",     "1.0.0-beta+a+b"};
    // The quotes around the text make the whitespace and empty cases visible in a failure message.
    for (auto text : invalid) EXPECT_FALSE(parse_semver(text)) << '"' << text << '"';
}

TEST(SemVer, OrdersByPrecedenceIgnoringBuildMetadata) {
    // Each version is strictly older than the next.
    const char* ascending[] = {"0.1.0",       "0.1.1-rc.1",    "0.1.1",
                               "0.1.2",       "0.2.0",         "0.10.0",
                               "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                               "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                               "1.0.0-rc.1",  "1.0.0",         "2.0.0",
                               "10.0.0"};
    // The bound i + 1 < size keeps ascending[i + 1] in range, so 16 entries give 15 adjacent
    // pairs, each checked in both directions.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
        auto older = parse_semver(ascending[i]), newer = parse_semver(ascending[i + 1]);
        ASSERT_TRUE(older && newer);
        // Pairs such as 0.2.0 < 0.10.0 and beta.2 < beta.11 only hold if numeric identifiers
        // compare as numbers, not as text.
        EXPECT_EQ(compare_precedence(*older, *newer), std::strong_ordering::less);
        EXPECT_EQ(compare_precedence(*newer, *older), std::strong_ordering::greater);
    }
    const std::pair<const char*, const char*> equal[] = {
        {"0.1.1+build.9", "0.1.1"}, {"1.0.0-rc.1+a", "1.0.0-rc.1+b"}, {"2.3.4", "2.3.4"}};
    for (auto [a, b] : equal) {
        SCOPED_TRACE(std::string(a) + " == " + b);
        // The parse results are dereferenced unchecked, so every string in this table must parse.
        EXPECT_EQ(compare_precedence(*parse_semver(a), *parse_semver(b)), std::strong_ordering::equal);
    }
}

}  // namespace
}  // namespace voxtane::update
