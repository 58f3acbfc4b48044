/*
 * Tests parse_json_strict and the integer readers used on its results. Parsing must refuse
 * duplicate keys at any depth, text after the value and empty input. It must also stop at
 * max_json_depth levels of nesting, with a fixed message. json_int32, json_int64 and json_uint64
 * give nothing for values outside their type's range, for fractions or exponents, and for values
 * that are not numbers.
 */
#include "common/strict_json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace voxtane {
namespace {

TEST(StrictJson, RefusesDuplicatesAtAnyDepthAndTrailingText) {
    // Equal keys in separate objects, here "b" in the nested object and in each array element, are
    // not duplicates. White space before and after the value is allowed.
    EXPECT_TRUE(parse_json_strict(" {\"a\":{\"b\":1},\"c\":[{\"b\":2},{\"b\":3}]} \n"));
    EXPECT_FALSE(parse_json_strict(R"({"a":1,"a":1})"));
    EXPECT_FALSE(parse_json_strict(R"({"a":{"b":1,"b":2}})"));
    EXPECT_FALSE(parse_json_strict(R"([{"x":1,"x":1}])"));
    EXPECT_FALSE(parse_json_strict(R"({"a":1} x)"));
    EXPECT_FALSE(parse_json_strict(""));
}

// `levels` arrays or objects, each the only member of the one around it.
std::string nested(const char* open, const char* close, int levels) {
    std::string text;
    // With levels 2 and "[" "]" this builds [[1]]; with {"a": and } it builds {"a":{"a":1}}.
    for (int i = 0; i < levels; ++i) text += open;
    text += "1";
    for (int i = 0; i < levels; ++i) text += close;
    return text;
}

TEST(StrictJson, RefusesNestingPastTheLimitWhileItReads) {
    // A hundred thousand levels fit in 400 KB; a recursive copy or comparison
    // of them overflows a worker's stack.
    struct {
        const char* name;
        std::string text;
        bool taken;
    } cases[] = {
        {"arrays at the limit", nested("[", "]", max_json_depth), true},
        {"objects at the limit", nested(R"({"a":)", "}", max_json_depth), true},
        {"arrays one past", nested("[", "]", max_json_depth + 1), false},
        {"objects one past", nested(R"({"a":)", "}", max_json_depth + 1), false},
        {"objects and arrays mixed one past", nested(R"([{"a":)", "}]", max_json_depth / 2 + 1), false},
        {"arrays 100,000 deep", nested("[", "]", 100000), false},
        {"objects 100,000 deep", nested(R"({"a":)", "}", 100000), false},
        {"unclosed arrays 100,000 deep", std::string(100000, '['), false},
    };
    // The mixed case opens two levels per step, so with the 32 named in the error, 17 steps reach
    // 34 levels. The unclosed case must fail on depth before it could fail on the missing ends.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse_json_strict(c.text);
        EXPECT_EQ(parsed.has_value(), c.taken);
        // Only a refused input has an error to compare; an input taken when it should not be has
        // already failed the check above.
        if (!c.taken && !parsed) {
            EXPECT_EQ(parsed.error(), "arrays and objects nest deeper than 32 levels");
        }
    }
}

TEST(StrictJson, IntegerReadersKeepToTheirWidths) {
    // Dereferences without a check, so every text here must parse; the readers then judge only
    // range and form.
    auto parsed = [](const char* text) { return *parse_json_strict(text); };
    EXPECT_EQ(json_int32(parsed("2147483647")), 2147483647);
    // One past INT32_MAX, and on the next line one below INT32_MIN.
    EXPECT_EQ(json_int32(parsed("2147483648")), std::nullopt);
    EXPECT_EQ(json_int32(parsed("-2147483649")), std::nullopt);
    EXPECT_EQ(json_int32(parsed("1.0")), std::nullopt);
    // INT64_MIN is taken even though its magnitude is one more than INT64_MAX, while that
    // magnitude as a positive number is refused.
    EXPECT_EQ(json_int64(parsed("-9223372036854775808")), INT64_MIN);
    EXPECT_EQ(json_int64(parsed("9223372036854775808")), std::nullopt);
    EXPECT_EQ(json_uint64(parsed("18446744073709551615")), UINT64_MAX);
    EXPECT_EQ(json_uint64(parsed("-1")), std::nullopt);
    // Exponent form is refused even when its value, 100, is a whole number in range.
    EXPECT_EQ(json_uint64(parsed("1e2")), std::nullopt);
    EXPECT_EQ(json_uint64(parsed("true")), std::nullopt);
}

}  // namespace
}  // namespace voxtane
