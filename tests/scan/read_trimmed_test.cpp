#include "scan/read_trimmed.hpp"

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

TEST(ReadTrimmed, StripsOuterWhitespaceAndRejectsWhatItCannotRead) {
    test_support::TempTree tree;
    struct {
        const char* name;
        std::optional<std::string> content, expected;
    } cases[] = {
        {"trailing newline", "NVIDIA\n", "NVIDIA"},
        {"inner space kept", "  0x10de  value \n", "0x10de  value"},
        {"only whitespace", " \n\t", ""},
        {"unicode white space", "\u00a0connected\u2003", "connected"},
        {"missing file", std::nullopt, std::nullopt},
        {"not utf-8", "\xff\xfe", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_trimmed(tree.file(c.name, c.content)), c.expected);
    }
    EXPECT_EQ(read_trimmed(tree.root()), std::nullopt);  // a folder is not a file
}

}  // namespace
}  // namespace voxtane
