/*
 * Checks the window file: how its JSON text becomes a SavedWindow and which damaged texts give
 * nothing, that written text reads back the same, how a saved size is fitted between the minimum
 * and the screen, where the file lives, and how it is saved and loaded on disk. Every test that
 * changes the environment or the disk goes through an EnvGuard or a TempTree, so each case leaves
 * both as it found them. Path and disk tests point XDG_STATE_HOME at a folder of their own, so the
 * user's real state is never read or written.
 */
#include "storage/window_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "storage/data_folder.hpp"
#include "support/env_guard.hpp"
#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

using test_support::EnvGuard;
using test_support::TempTree;
namespace fs = std::filesystem;

// The fitting cases are worked out from this 780 x 600. For example, "too small" (100 x 50) comes
// out as exactly 780 x 600.
constexpr WindowArea minimum{780, 600};

// Members may come in any order and with surrounding whitespace. 2147483647, the largest 32-bit
// int, is still accepted as a width, and 1 is accepted as a height.
TEST(WindowFile, ReadsTheSizeAndTheMaximizedState) {
    struct {
        const char* text;
        SavedWindow expected;
    } cases[] = {
        {R"({"width":1400,"height":900,"maximized":false})", {{1400, 900}, false}},
        {R"({"width":1400,"height":900,"maximized":true})", {{1400, 900}, true}},
        {" {\"maximized\": false, \"height\": 1, \"width\": 2147483647}\n", {{2147483647, 1}, false}},
        // A later version may add members; the three known ones still count.
        {R"({"width":1400,"height":900,"maximized":false,"monitor":"DP-1"})", {{1400, 900}, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A failing case prints its input text through the SCOPED_TRACE above.
        EXPECT_EQ(parse_saved_window(c.text), c.expected);
    }
}

// Besides malformed JSON, these cases cover many ways to reject text. A member can be missing or
// have the wrong JSON type. A number can be written as a fraction or an exponent, even 1.4e3,
// which equals 1400. A size can be zero or negative, or be 2147483648, one past the int range. A
// key can appear twice, or text can follow the object.
TEST(WindowFile, ADamagedFileGivesNothing) {
    const char* cases[] = {
        "",
        "not json",
        R"({"width":1400,"height":900,"maximized":fal)",
        R"([1400,900,false])",
        R"(null)",
        R"({"height":900,"maximized":false})",
        R"({"width":1400,"maximized":false})",
        R"({"width":1400,"height":900})",
        R"({"width":"1400","height":900,"maximized":false})",
        R"({"width":1400.5,"height":900,"maximized":false})",
        R"({"width":1.4e3,"height":900,"maximized":false})",
        R"({"width":0,"height":900,"maximized":false})",
        R"({"width":1400,"height":-900,"maximized":false})",
        R"({"width":2147483648,"height":900,"maximized":false})",
        R"({"width":1400,"height":900,"maximized":"true"})",
        R"({"width":1400,"height":900,"maximized":1})",
        R"({"width":1400,"width":1500,"height":900,"maximized":false})",
        R"({"width":1400,"height":900,"maximized":false} trailing)",
        "{\"width\":1400,\"height\":900,\"maximized\":false,\"x\":\"\xff\"}",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_saved_window(text), std::nullopt);
    }
}

// The second value is exactly the minimum with maximized true, so an edge size and the other flag
// also survive a write and a read.
TEST(WindowFile, WritesWhatItReadsBack) {
    for (const SavedWindow saved : {SavedWindow{{1400, 900}, false}, SavedWindow{{780, 600}, true}}) {
        const std::string text = saved_window_text(saved);
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_saved_window(text), saved);
    }
}

// Each side is capped at the screen and then raised to the minimum, so the minimum wins when the
// two conflict. For example, 1000 x 700 on a 640 x 480 screen is capped to 640 x 480 and then
// raised to 780 x 600. With no screen known, only the minimum applies: 5000 x 10 becomes 5000 x
// 600.
TEST(WindowFile, FitsTheSizeBetweenTheMinimumAndTheScreen) {
    struct {
        const char* name;
        WindowArea saved;
        std::optional<WindowArea> screen;
        WindowArea expected;
    } cases[] = {
        {"fits as it is", {1400, 900}, WindowArea{1920, 1080}, {1400, 900}},
        {"exactly the screen", {1920, 1080}, WindowArea{1920, 1080}, {1920, 1080}},
        {"too small", {100, 50}, WindowArea{1920, 1080}, {780, 600}},
        {"too big, from a bigger monitor", {3840, 2160}, WindowArea{1920, 1080}, {1920, 1080}},
        {"too wide only", {5000, 700}, WindowArea{1920, 1080}, {1920, 700}},
        {"too low only", {1000, 10}, WindowArea{1920, 1080}, {1000, 600}},
        {"too wide and too low", {5000, 10}, WindowArea{1920, 1080}, {1920, 600}},
        {"screen unknown: only the minimum", {5000, 10}, std::nullopt, {5000, 600}},
        {"screen below the minimum: the minimum wins", {1000, 700}, WindowArea{640, 480}, {780, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each size case runs with both flag values, and fitting must leave the flag as it was.
        for (bool maximized : {false, true}) {
            const SavedWindow fitted = fit_saved_window({c.saved, maximized}, minimum, c.screen);
            EXPECT_EQ(fitted.size, c.expected);
            EXPECT_EQ(fitted.maximized, maximized);
        }
    }
}

// fit_to_screen only caps and never raises to the minimum. So 780 x 600 on a 960 x 540 area gives
// 780 x 540, below the 600 minimum height, and each side is cut on its own.
TEST(WindowFile, SizesAreKeptWithinTheScreenOnEachSide) {
    // The minimum of 780 x 600 logical pixels at a scale of 2 on a 1920 x 1080
    // screen: the work area is 960 x 540 logical pixels, less any panel.
    struct {
        const char* name;
        WindowArea area;
        std::optional<WindowArea> screen;
        WindowArea expected;
    } cases[] = {
        {"fits", {780, 600}, WindowArea{1920, 1080}, {780, 600}},
        {"scale 2 on 1920 x 1080", {780, 600}, WindowArea{960, 540}, {780, 540}},
        {"scale 2 with a top panel", {780, 600}, WindowArea{960, 513}, {780, 513}},
        {"narrow screen", {1040, 720}, WindowArea{800, 1200}, {800, 720}},
        {"screen unknown", {780, 600}, std::nullopt, {780, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fit_to_screen(c.area, c.screen), c.expected);
    }
}

// XDG_STATE_HOME counts only when it is an absolute path. A relative, empty or unset value falls
// back to HOME followed by .local/state.
TEST(WindowFile, LivesInTheStateHomeElseBelowTheHomeFolder) {
    struct {
        const char* name;
        std::optional<std::string> xdg;
        std::string expected;
    } cases[] = {
        {"absolute xdg", "/state/xdg", "/state/xdg/com.voxtane.pccheck/window.json"},
        {"relative xdg ignored", "state/xdg", "/home/ann/.local/state/com.voxtane.pccheck/window.json"},
        {"empty xdg ignored", "", "/home/ann/.local/state/com.voxtane.pccheck/window.json"},
        {"no xdg", std::nullopt, "/home/ann/.local/state/com.voxtane.pccheck/window.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The guard is created inside the loop, so each case's environment is restored before the
        // next case sets its own.
        EnvGuard env;
        // XDG_DATA_HOME is set to some other folder, so a path built from it would fail every
        // case.
        env.set("HOME", "/home/ann").set("XDG_DATA_HOME", "/data/elsewhere");
        if (c.xdg)
            env.set("XDG_STATE_HOME", *c.xdg);
        else
            env.unset("XDG_STATE_HOME");
        EXPECT_EQ(window_file_path(), fs::path(c.expected));
    }
}

// Before any save there is no file, so the first load gives nothing. The save must then create
// both folders and the file with owner-only modes.
TEST(WindowFile, SavesPrivatelyAndLoadsBack) {
    TempTree tree;
    EnvGuard env;
    env.set("XDG_STATE_HOME", tree.path("state").string());
    const fs::path folder = tree.path("state/com.voxtane.pccheck");
    EXPECT_EQ(load_saved_window(), std::nullopt);

    // A zero umask removes no bits, so the 0700 and 0600 modes checked below must come from the
    // saver itself. The old mask is restored right after the call.
    const mode_t old_mask = umask(0);
    const auto saved = save_saved_window({{1400, 900}, true});
    umask(old_mask);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(load_saved_window(), (SavedWindow{{1400, 900}, true}));
    for (const auto& created : {tree.path("state"), folder})
        EXPECT_EQ(fs::status(created).permissions(), static_cast<fs::perms>(0700)) << created;
    EXPECT_EQ(fs::status(folder / "window.json").permissions(), static_cast<fs::perms>(0600));
    // Nothing but the file itself is left in the folder (no half-written copy).
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // A second save replaces the existing file, and the new values load back.
    ASSERT_TRUE(save_saved_window({{1000, 700}, false}));
    EXPECT_EQ(load_saved_window(), (SavedWindow{{1000, 700}, false}));
}

// Both a truncated JSON text and a folder standing at the file's path load as nothing instead of
// failing.
TEST(WindowFile, ADamagedFileOnDiskIsIgnored) {
    TempTree tree;
    EnvGuard env;
    env.set("XDG_STATE_HOME", tree.path("state").string());
    tree.file("state/com.voxtane.pccheck/window.json", R"({"width":1400,"height":)");
    EXPECT_EQ(load_saved_window(), std::nullopt);
    // A folder where the file should be is no file either.
    fs::remove(tree.path("state/com.voxtane.pccheck/window.json"));
    fs::create_directory(tree.path("state/com.voxtane.pccheck/window.json"));
    EXPECT_EQ(load_saved_window(), std::nullopt);
}

// XDG_STATE_HOME names a regular file, so the state folder cannot be created beneath it. The save
// must report an error and leave that file's text as it was.
TEST(WindowFile, AFailedSaveIsReportedAndChangesNothing) {
    TempTree tree;
    EnvGuard env;
    const fs::path blocker = tree.file("plain-file", "not a folder");
    env.set("XDG_STATE_HOME", blocker.string());
    const auto saved = save_saved_window({{1400, 900}, false});
    EXPECT_FALSE(saved);
    EXPECT_EQ(test_support::read_file(blocker), "not a folder");
}

}  // namespace
}  // namespace voxtane
