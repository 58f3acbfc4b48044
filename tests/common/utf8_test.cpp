/*
 * Tests the UTF-8 helpers. is_valid_utf8 is run against well-formed text and against named kinds
 * of malformed bytes. trim_unicode_whitespace must strip ASCII and non-ASCII white space only at
 * the ends. utf8_length must count code points rather than bytes.
 */
#include "common/utf8.hpp"

#include <gtest/gtest.h>

namespace voxtane {
namespace {

TEST(Utf8, AcceptsOnlyWellFormedText) {
    struct {
        const char* name;
        std::string text;
        bool valid;
    } cases[] = {
        {"ascii", "GeForce", true},
        {"accents and cjk", "Écran 画面", true},
        {"emoji", "\xF0\x9F\x8E\xAE", true},
        {"stray continuation", "\x80", false},
        {"truncated sequence", "\xE2\x82", false},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"bom-like garbage", "\xff\xfe", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.name;
}

TEST(Utf8, TrimsUnicodeWhiteSpaceAtBothEnds) {
    struct {
        std::string text, expected;
    } cases[] = {
        {"  AMD Ryzen 7  ", "AMD Ryzen 7"},         {"\t\n\r\v\f", ""}, {"\u00a0\u2003token\u3000\u2029", "token"},
        {"inner  space kept", "inner  space kept"}, {"é\u00a0", "é"},   {"", ""},
    };
    // Non-breaking, wide and separator spaces at either end go like ASCII ones, while runs inside
    // the text stay. A trailing space after a multi-byte letter leaves that letter whole.
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.text), c.expected) << c.text;
}

TEST(Utf8, CountsCharactersNotBytes) {
    struct {
        std::string text;
        std::size_t expected;
    } cases[] = {
        {"", 0}, {"abc", 3}, {"é", 1}, {"日本", 2}, {"\U0001F3AE x", 3}, {"\u202Eabc", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_length(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace voxtane
