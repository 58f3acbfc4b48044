#include "scan/name_text.hpp"

#include <gtest/gtest.h>

namespace voxtane {
namespace {

TEST(WithoutControlCharacters, RemovesControlsAndDirectionMarksOnly) {
    struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"plain name", "AMD Radeon RX 6600", "AMD Radeon RX 6600"},
        {"every C0 control and DEL",
         std::string("A\0B\x01\t\n\r\x1b\x1f\x7f"
                     "C",
                     11),
         "ABC"},
        {"overrides and embeddings U+202A to U+202E", "\u202AA\u202BB\u202CC\u202DD\u202EE", "ABCDE"},
        {"isolates U+2066 to U+2069", "\u2066A\u2067B\u2068C\u2069D", "ABCD"},
        {"neighbours of both ranges stay", "\u2029\u202F\u2065\u206A\u200E", "\u2029\u202F\u2065\u206A\u200E"},
        {"other text stays", "Radeon\u2122 \u00e9 \u00a0x ~", "Radeon\u2122 \u00e9 \u00a0x ~"},
        {"other characters of the same block stay", "A\u2014B\u2060C", "A\u2014B\u2060C"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(without_control_characters(c.text), c.expected);
    }
}

}  // namespace
}  // namespace voxtane
