/*
 * Checks device_name_of: a present, valid UTF-8 host name with a non-space character comes back
 * unchanged, spaces included, while empty, all-space (Unicode spaces too), invalid UTF-8 or
 * missing names give "PC".
 */
#include "site/device_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace voxtane {
namespace {

TEST(DeviceName, KeepsAUsableHostNameUnchangedAndOtherwiseSaysPC) {
    struct {
        const char* name;
        std::optional<std::string> host;
        std::string expected;
    } cases[] = {
        {"plain", "gaming-rig", "gaming-rig"},
        {"surrounding spaces kept", "  rig  ", "  rig  "},
        {"only spaces", "   ", "PC"},
        {"only unicode spaces", "\u00a0\u2003", "PC"},
        {"empty", "", "PC"},
        {"not utf-8", std::string("rig\xff"), "PC"},
        {"unavailable", std::nullopt, "PC"},
    };
    // Each failure is tagged with its case name, since the table is checked in one loop.
    for (const auto& c : cases) EXPECT_EQ(device_name_of(c.host), c.expected) << c.name;
}

}  // namespace
}  // namespace voxtane
