#include "scan/display_parsers.hpp"

#include <gtest/gtest.h>

#include "scan/scan_fixtures.hpp"

namespace voxtane {
namespace {

using std::nullopt;

TEST(ParseXrandr, TakesTheFirstMarkedModeLine) {
    struct {
        const char* name;
        std::string output;
        std::optional<DisplayInfo> expected;
    } cases[] = {
        {"usual line", "   1920x1080     60.00*+  50.00    59.94\n", DisplayInfo{1920, 1080, 60}},
        {"high rate rounds up", "   2560x1440    143.91*+  59.95\n", DisplayInfo{2560, 1440, 144}},
        {"interlaced", "   1920x1080i    60.00*   50.00\n", DisplayInfo{1920, 1080, 60}},
        {"mark on a later rate", "   1920x1080     60.00 +  50.00*\n", DisplayInfo{1920, 1080, 50}},
        {"half rounds away from zero", "   800x600     59.50*\n", DisplayInfo{800, 600, 60}},
        {"just below half", "   800x600     59.49*\n", DisplayInfo{800, 600, 59}},
        {"rate rounding to 1 is dropped", "   640x480     1.40*\n", DisplayInfo{640, 480, nullopt}},
        {"rate rounding to 0 is dropped", "   640x480     0.3*\n", DisplayInfo{640, 480, nullopt}},
        {"1.5 rounds to 2 and is kept", "   640x480     1.5*\n", DisplayInfo{640, 480, 2}},
        {"a bare mark", "   1024x768     *\n", DisplayInfo{1024, 768, nullopt}},
        {"rate that does not parse", "   1024x768     fast*\n", DisplayInfo{1024, 768, nullopt}},
        {"huge rate saturates", "   1024x768     1e20*\n", DisplayInfo{1024, 768, 2147483647}},
        {"not a number", "   1024x768     nan*\n", DisplayInfo{1024, 768, nullopt}},
        {"two outputs: the first marked mode wins", test_support::recorded("xrandr-two-outputs.txt"),
         DisplayInfo{2560, 1440, 144}},
        {"unmarked lines are never used", "   1920x1080     60.00 +  50.00\n   1280x720  60.00\n", nullopt},
        {"screen summary and headers do not parse",
         "Screen 0: minimum 320 x 200, current 1920 x 1080*\neDP-1 connected 1920x1080+0+0*\n", nullopt},
        {"negative and odd sizes are taken as written", "-5x+7 60*\n", DisplayInfo{-5, 7, 60}},
        {"height with text after the number", "1920x1080p 60*\n", nullopt},
        {"empty", "", nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_xrandr(c.output), c.expected);
    }
}

TEST(ParseDrmMode, ReadsTheFirstModeWithoutRate) {
    struct {
        const char* modes;
        std::optional<DisplayInfo> expected;
    } cases[] = {
        {"1920x1080\n1280x720\n", DisplayInfo{1920, 1080, nullopt}},
        {"1920x1080i", DisplayInfo{1920, 1080, nullopt}},
        {"3840x2160-60", nullopt},
        {"1920x", nullopt},
        {"x1080", nullopt},
        {"1920 1080", nullopt},
        {"", nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modes);
        EXPECT_EQ(parse_drm_mode(c.modes), c.expected);
    }
}

}  // namespace
}  // namespace voxtane
