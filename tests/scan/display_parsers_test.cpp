/*
 * Checks the text parsers behind display detection. parse_xrandr reads the first mode line marked
 * with an asterisk, and parse_drm_mode reads the first line of a DRM modes file. Both drop sizes
 * outside what a display can have. Rates are rounded half away from zero. A rate rounding to 1 Hz
 * or less is dropped, but the size is kept.
 */
#include "scan/display_parsers.hpp"

#include <gtest/gtest.h>

#include "scan/scan_fixtures.hpp"

namespace voxtane {
namespace {

using std::nullopt;

// A marked line gives WxH from its first token and the rate from the number carrying the mark,
// wherever it sits, so "60.00 +  50.00*" gives 50. A rate that does not parse keeps the size with
// no rate. A rate past 1000 Hz, such as 1e20, drops the whole line.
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
        {"a rate past 1000 Hz is no mode", "   1024x768     1e20*\n", nullopt},
        {"not a number", "   1024x768     nan*\n", DisplayInfo{1024, 768, nullopt}},
        {"two outputs: the first marked mode wins", test_support::recorded("xrandr-two-outputs.txt"),
         DisplayInfo{2560, 1440, 144}},
        {"unmarked lines are never used", "   1920x1080     60.00 +  50.00\n   1280x720  60.00\n", nullopt},
        {"screen summary and headers do not parse",
         "Screen 0: minimum 320 x 200, current 1920 x 1080*\neDP-1 connected 1920x1080+0+0*\n", nullopt},
        {"a mode out of bounds gives way to the next output's", "-5x+7 60*\n   1280x720  75.00*\n",
         DisplayInfo{1280, 720, 75}},
        {"height with text after the number", "1920x1080p 60*\n", nullopt},
        {"empty", "", nullopt},
    };
    // A line that fails its bounds is skipped, and parsing goes on to the next marked line, as the
    // "-5x+7" case shows. Text after the height, as in "1920x1080p" or "+0+0", makes a line fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_xrandr(c.output), c.expected);
    }
}

// From these cases, width and height run from 1 to 65535, and the rounded rate must not pass 1000.
// So 1000.4 is kept as 1000, while 1000.5 rounds to 1001 and the line is refused.
TEST(DisplayBounds, KeepsOnlySizesAndRatesADisplayCanHave) {
    struct {
        const char* name;
        std::string output;
        std::optional<DisplayInfo> expected;
    } cases[] = {
        {"negative sizes", "   -1920x-1080     60.00*\n", nullopt},
        {"zero size", "   0x0     60.00*\n", nullopt},
        {"saturated size and rate", "   2147483647x2147483647     1e38*\n", nullopt},
        {"largest size and rate", "   65535x65535     1000.4*\n", DisplayInfo{65535, 65535, 1000}},
        {"one past the largest size", "   65536x1080     60*\n", nullopt},
        {"smallest size", "   1x1     60*\n", DisplayInfo{1, 1, 60}},
        {"a rate rounding past 1000 Hz", "   1920x1080     1000.5*\n", nullopt},
        {"a negative rate", "   1920x1080     -60*\n", nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_xrandr(c.output), c.expected);
    }
    // parse_drm_mode keeps the same size bounds: 0x0 and a width of 65536 give nullopt.
    EXPECT_EQ(parse_drm_mode("0x0\n"), nullopt);
    EXPECT_EQ(parse_drm_mode("65536x2160\n"), nullopt);
    // Millihertz round the same way: 143912 is 143.912 Hz, giving 144, while 59500 is exactly
    // half, giving 60, and 59499 gives 59.
    EXPECT_EQ(refresh_from_millihertz(143912), 144);
    EXPECT_EQ(refresh_from_millihertz(59500), 60);
    EXPECT_EQ(refresh_from_millihertz(59499), 59);
}

// Only the first line counts. A trailing "i" is accepted. A rate suffix such as "-60", a missing
// side or a space in place of the x makes the mode fail rather than parse in part.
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
