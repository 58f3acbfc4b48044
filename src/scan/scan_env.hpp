#pragma once
// What the scan sees of the outside world: the folder its kernel and /etc
// files are read below, where its tools are looked up, how they are run, and
// the clock. The program uses the defaults; tests hand in a fixture tree, a
// folder of fake tools and a fixed clock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "scan/run_tool.hpp"

namespace voxtane {

using ToolRunner =
    std::function<std::optional<std::string>(std::string_view program, const std::vector<std::string>& arguments,
                                             std::string_view search_path, ToolDisplay display)>;
using Clock = std::function<std::uint64_t()>;

[[nodiscard]] std::optional<std::string> run_tool_limited(std::string_view program,
                                                          const std::vector<std::string>& arguments,
                                                          std::string_view search_path, ToolDisplay display);

// XDG_DATA_DIRS, or nothing when it is unset.
[[nodiscard]] std::string data_dirs_from_environment();
// The value of an environment variable, or nothing when it is unset.
[[nodiscard]] std::string environment_value(const char* name);

// XAUTHORITY, else .Xauthority in HOME; nothing when neither is set.
[[nodiscard]] std::string x_authority_from_environment();

// Where the program runs. In a sandbox or a container the files below the
// root are the sandbox's own, and the host's facts live under /run/host.
enum class Placement { host, flatpak, container };

// Read from the marker files below `root`: /.flatpak-info for a Flatpak;
// toolbox's /run/.toolboxenv, or the /run/.containerenv of distrobox's podman
// beside the host's root mounted at /run/host, for a container.
[[nodiscard]] Placement detect_placement(const std::filesystem::path& root);
// This process's placement, looked at once, on first use.
[[nodiscard]] Placement this_process_placement();

// The scan calls `tool_runner` from several threads at once, one tool per call.
struct ScanEnv {
    std::filesystem::path root = "/";
    std::string search_path = default_search_path();
    ToolRunner tool_runner = run_tool_limited;
    Clock now = now_unix_ms;
    // The folders that shared data files are looked for in (XDG_DATA_DIRS),
    // each placed below the root like every other file the scan reads.
    std::string data_dirs = data_dirs_from_environment();
    Placement placement = this_process_placement();
    // The compositor (WAYLAND_DISPLAY, a name below XDG_RUNTIME_DIR or a
    // path) and the X server (DISPLAY) that the display is asked of; empty
    // when the session has none.
    std::string wayland_display = environment_value("WAYLAND_DISPLAY");
    std::string runtime_dir = environment_value("XDG_RUNTIME_DIR");
    std::string x_display = environment_value("DISPLAY");
    // The X server's cookies: XAUTHORITY, else ~/.Xauthority.
    std::string x_authority = x_authority_from_environment();

    // `absolute` ("/proc/meminfo") placed below the root.
    [[nodiscard]] std::filesystem::path file(std::string_view absolute) const;
    [[nodiscard]] std::optional<std::string> run(std::string_view program, const std::vector<std::string>& arguments,
                                                 ToolDisplay display = ToolDisplay::inherited) const;
};

}  // namespace voxtane
