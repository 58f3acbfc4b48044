#pragma once
// A fake machine for scan tests: a root folder with the few kernel and /etc
// files a case needs, and a folder of fake tools that print a recorded output,
// exit with a status, and write each call to a log.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scan_env.hpp"
#include "support/temp_tree.hpp"

namespace voxtane::test_support {

// A recorded tool output from tests/fixtures/scan.
[[nodiscard]] std::string recorded(std::string_view name);

// When a fake tool ran, in nanoseconds of the real-time clock; no end when it
// was killed before it finished.
struct ToolRun {
    std::int64_t start_ns = 0;
    std::optional<std::int64_t> end_ns;
};

class FakeMachine {
public:
    FakeMachine();

    // A file below the fake root ("/sys/class/drm/card0/device/vendor").
    void file(std::string_view absolute, std::string_view content);
    // A tool that logs its call and its start, sleeps `seconds`, prints
    // `output`, logs its end and exits with `status`.
    void tool(std::string_view name, std::string_view output, int status = 0, double seconds = 0);
    // "name arg1 arg2" for every tool started, ranked in the order of a scan
    // that runs one tool at a time (nvidia-smi, glxinfo, vulkaninfo, lspci,
    // xrandr). The scan starts some of them side by side, in no fixed order;
    // which one waits for which is read from `runs`.
    [[nodiscard]] std::vector<std::string> calls() const;
    // "DISPLAY WAYLAND_DISPLAY" as the tool `name` saw them when it ran, each
    // "(none)" when unset; "" when it did not run.
    [[nodiscard]] std::string displays_seen(std::string_view name) const;
    // When each tool ran, by name.
    [[nodiscard]] std::map<std::string, ToolRun> runs() const;
    // Tools are looked up only in the fake tool folder; data folders are the
    // default ones, below the fake root.
    [[nodiscard]] ScanEnv env() const;

private:
    TempTree m_tree;
};

}  // namespace voxtane::test_support
