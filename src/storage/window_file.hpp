#pragma once
// window.json in the state folder: the window's size and whether it was
// maximized, so that the next start opens the window as the user left it.
// Only the desktop's look depends on it, so every failure here is silent:
// a missing or damaged file means the built-in start size.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace voxtane {

// Logical pixels of the area inside the frame.
struct WindowArea {
    int width;
    int height;
    friend bool operator==(const WindowArea&, const WindowArea&) = default;
};

struct SavedWindow {
    // The size the window has when it is not maximized, so that leaving the
    // maximized state later goes back to it.
    WindowArea size;
    bool maximized = false;
    friend bool operator==(const SavedWindow&, const SavedWindow&) = default;
};

// The record held by `text`, or nothing when the text is not strict JSON, not
// an object, or lacks a positive integer `width` and `height` or a boolean
// `maximized`. Other members are skipped.
[[nodiscard]] std::optional<SavedWindow> parse_saved_window(std::string_view text);
// The text the file is written as.
[[nodiscard]] std::string saved_window_text(const SavedWindow& saved);

// `saved` with its size brought within `minimum` and, when known, the
// `screen` it opens on: a size made on a bigger monitor, or edited by hand,
// must not open a window larger than the screen nor smaller than the page
// allows. Where the two disagree (a screen smaller than the minimum), the
// minimum wins, as the window would enforce it anyway.
[[nodiscard]] SavedWindow fit_saved_window(SavedWindow saved, WindowArea minimum, std::optional<WindowArea> screen);

// `area` made no larger than `screen` on either side, for the window's minimum
// and start sizes: a minimum taller than the monitor (a large scale on a small
// screen) would push the window's bottom, and its buttons, off the screen.
[[nodiscard]] WindowArea fit_to_screen(WindowArea area, std::optional<WindowArea> screen);

// The state folder followed by "window.json"; nothing without a home folder.
[[nodiscard]] std::optional<std::filesystem::path> window_file_path();
// The saved record, or nothing when there is none or it cannot be read or understood.
[[nodiscard]] std::optional<SavedWindow> load_saved_window();
// Creates the state folder privately and replaces the file at once (0600 when
// new, as state.json; an existing file keeps the mode its user gave it):
// a start that reads it meanwhile sees the old record or the new one.
[[nodiscard]] std::expected<void, std::string> save_saved_window(const SavedWindow& saved);

}  // namespace voxtane
