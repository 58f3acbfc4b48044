#pragma once
// The windowed program from start to exit.

namespace voxtane::gui {

enum class Automation { off, allowed };

struct DesktopOptions {
    // Lets WebKitWebDriver drive the window; off for users.
    Automation automation = Automation::off;
};

// Opens the window on the embedded page and serves the page's commands until
// the window closes; the process then ends at once with status 0, abandoning
// running tasks, so this does not return. When the program already runs on
// this session bus, that window is brought to the front instead and this
// returns 0. Returns 101 after printing the reason when the program cannot
// start (no display, for instance).
int run_desktop_app(const DesktopOptions& options);

}  // namespace voxtane::gui
