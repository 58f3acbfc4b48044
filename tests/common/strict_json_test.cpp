#include "common/strict_json.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace voxtane {
namespace {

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
