/*
 * Builds a scan environment from the process. Unset environment variables read as empty strings.
 * The process is placed on the host, in a Flatpak or in a container. The default tool runner
 * applies the standard time limit. File paths and tool runs go through the environment's root and
 * runner.
 */
#include "scan/scan_env.hpp"

#include <cstdlib>
#include <system_error>

namespace voxtane {

std::string data_dirs_from_environment() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    return dirs ? dirs : "";
}

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// XAUTHORITY wins when set and non-empty; otherwise HOME's .Xauthority; empty when neither
// variable is set.
std::string x_authority_from_environment() {
    if (auto file = environment_value("XAUTHORITY"); !file.empty()) return file;
    if (auto home = environment_value("HOME"); !home.empty()) return home + "/.Xauthority";
    return "";
}

// The Flatpak marker is checked first. A .containerenv counts only together with a run/host
// directory. Filesystem errors read as absent through the error_code overloads.
Placement detect_placement(const std::filesystem::path& root) {
    std::error_code error;
    auto exists = [&](const char* relative) { return std::filesystem::exists(root / relative, error); };
    if (exists(".flatpak-info")) return Placement::flatpak;
    if (exists("run/.toolboxenv")) return Placement::container;
    if (exists("run/.containerenv") && std::filesystem::is_directory(root / "run/host", error))
        return Placement::container;
    return Placement::host;
}

Placement this_process_placement() {
    // Detected once per process and then cached, so later changes to the marker files are not
    // seen.
    static const Placement placement = detect_placement("/");
    return placement;
}

std::optional<std::string> run_tool_limited(std::string_view program, const std::vector<std::string>& arguments,
                                            std::string_view search_path, ToolDisplay display) {
    return run_tool(program, arguments, search_path, tool_time_limit, display);
}

// Leading slashes are stripped because joining an absolute path would discard root; for example,
// root "/tmp/r" and "/etc/os-release" give "/tmp/r/etc/os-release".
std::filesystem::path ScanEnv::file(std::string_view absolute) const {
    while (!absolute.empty() && absolute.front() == '/') absolute.remove_prefix(1);
    return root / absolute;
}

std::optional<std::string> ScanEnv::run(std::string_view program, const std::vector<std::string>& arguments,
                                        ToolDisplay display) const {
    return tool_runner(program, arguments, search_path, display);
}

}  // namespace voxtane
