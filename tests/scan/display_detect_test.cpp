/*
 * Checks how detect_display picks the screen's size and rate. It takes xrandr's current mode
 * first, then the first connected DRM connector folder whose modes file gives a size. It gives
 * nothing when neither source does. The connector helper writes the status file and, when given,
 * the modes file of one connector folder.
 */
#include "scan/display_detect.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "scan/scan_fixtures.hpp"

namespace voxtane {
namespace {

using std::nullopt;
using test_support::FakeMachine;

void connector(FakeMachine& machine, const std::string& name, const std::string& status,
               std::optional<std::string> modes) {
    machine.file("/sys/class/drm/" + name + "/status", status + "\n");
    // With nullopt no modes file is written at all, unlike an empty string, which writes an empty
    // file; both are shown below to make a connector unusable.
    if (modes) machine.file("/sys/class/drm/" + name + "/modes", *modes);
}

TEST(DetectDisplay, AsksXrandrFirst) {
    FakeMachine machine;
    connector(machine, "card0-eDP-1", "connected", "1366x768\n");
    machine.tool("xrandr", test_support::recorded("xrandr-two-outputs.txt"));

    // xrandr's 2560x1440 at 144 Hz wins over the eDP connector's 1366x768, and the recorded calls
    // show xrandr run once with --current and nothing else.
    EXPECT_EQ(detect_display(machine.env()), (DisplayInfo{2560, 1440, 144}));
    EXPECT_EQ(machine.calls(), std::vector<std::string>{"xrandr --current"});
}

TEST(DetectDisplay, FallsBackToTheFirstConnectedConnectorWithoutRate) {
    struct {
        const char* name;
        bool xrandr_fails;
    } variants[] = {{"xrandr fails (no X server)", true}, {"xrandr has no marked mode", false}};
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.name);
        FakeMachine machine;
        if (variant.xrandr_fails)
            machine.tool("xrandr", "Can't open display\n", 1);
        else
            machine.tool("xrandr", "Screen 0: minimum 8 x 8, current 1920 x 1080, maximum 32767 x 32767\n");
        connector(machine, "card0-eDP-1", "connected", "1920x1080\n1280x720\n");
        // Whether xrandr fails or just has no marked mode, the first line of the connector's modes
        // file is used, 1920x1080, and DRM gives no rate.
        EXPECT_EQ(detect_display(machine.env()), (DisplayInfo{1920, 1080, nullopt}));
    }
}

TEST(DetectDisplay, SkipsDisconnectedAndEmptyConnectorsAndKeepsFolderOrder) {
    FakeMachine machine;
    connector(machine, "card0-HDMI-A-1", "disconnected", "3840x2160\n");
    connector(machine, "card0-DP-1", "connected", "");
    connector(machine, "card0-DP-2", "connected", std::nullopt);
    connector(machine, "card1-DP-3", "connected", "2560x1440\n");
    connector(machine, "card1-DP-4", "connected", "1280x1024\n");
    machine.file("/sys/class/drm/card0/status", "connected\n");  // a card, not a connector
    machine.file("/sys/class/drm/card0/modes", "640x480\n");

    // Two connectors qualify; the first one the folder lists wins.
    std::optional<DisplayInfo> expected;
    // directory_iterator gives no fixed order, so the expectation is taken from the same listing
    // detect_display will walk: whichever of card1-DP-3 and card1-DP-4 comes first.
    for (const auto& entry : std::filesystem::directory_iterator(machine.env().file("/sys/class/drm"))) {
        const auto name = entry.path().filename().string();
        if (name == "card1-DP-3") expected = DisplayInfo{2560, 1440, nullopt};
        if (name == "card1-DP-4") expected = DisplayInfo{1280, 1024, nullopt};
        if (expected) break;
    }
    EXPECT_EQ(detect_display(machine.env()), expected);
}

TEST(DetectDisplay, FindsNothingWithoutXAndWithoutDrm) {
    FakeMachine machine;
    // An empty machine has no xrandr and no /sys/class/drm, so the result is nullopt.
    EXPECT_EQ(detect_display(machine.env()), nullopt);
}

}  // namespace
}  // namespace voxtane
