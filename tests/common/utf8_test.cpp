#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include "common/strict_json.hpp"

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

TEST(StrictJson, RefusesDuplicatesAtAnyDepthAndTrailingText) {
    EXPECT_TRUE(parse_json_strict(" {\"a\":{\"b\":1},\"c\":[{\"b\":2},{\"b\":3}]} \n"));
    EXPECT_FALSE(parse_json_strict(R"({"a":1,"a":1})"));
    EXPECT_FALSE(parse_json_strict(R"({"a":{"b":1,"b":2}})"));
    EXPECT_FALSE(parse_json_strict(R"([{"x":1,"x":1}])"));
    EXPECT_FALSE(parse_json_strict(R"({"a":1} x)"));
    EXPECT_FALSE(parse_json_strict(""));
}

TEST(StrictJson, IntegerReadersKeepToTheirWidths) {
    auto parsed = [](const char* text) { return *parse_json_strict(text); };
    EXPECT_EQ(json_int32(parsed("2147483647")), 2147483647);
    EXPECT_EQ(json_int32(parsed("2147483648")), std::nullopt);
    EXPECT_EQ(json_int32(parsed("-2147483649")), std::nullopt);
    EXPECT_EQ(json_int32(parsed("1.0")), std::nullopt);
    EXPECT_EQ(json_int64(parsed("-9223372036854775808")), INT64_MIN);
    EXPECT_EQ(json_int64(parsed("9223372036854775808")), std::nullopt);
    EXPECT_EQ(json_uint64(parsed("18446744073709551615")), UINT64_MAX);
    EXPECT_EQ(json_uint64(parsed("-1")), std::nullopt);
    EXPECT_EQ(json_uint64(parsed("1e2")), std::nullopt);
    EXPECT_EQ(json_uint64(parsed("true")), std::nullopt);
}

}  // namespace
}  // namespace voxtane
