/*
 * Builds a throwaway machine in a TempTree: a root folder standing in for /, a folder of
 * shell-script tools, and logs those scripts append to. Scripts written by tool() record each
 * call, their start and end times and the display variables they see. calls(), runs() and
 * displays_seen() read those logs back after a scan, and env() points a ScanEnv at both folders.
 */
#include "scan/scan_fixtures.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace voxtane::test_support {

std::string recorded(std::string_view name) {
    return read_file(std::filesystem::path(VOXTANE_TEST_FIXTURES) / "scan" / name);
}

// Both folders exist from the start, so a case with no files or tools still has a root and an
// existing, empty tool folder on its search path.
FakeMachine::FakeMachine() {
    std::filesystem::create_directories(m_tree.path("root"));
    std::filesystem::create_directories(m_tree.path("tools"));
}

void FakeMachine::file(std::string_view absolute, std::string_view content) {
    while (!absolute.empty() && absolute.front() == '/') absolute.remove_prefix(1);
    m_tree.file("root/" + std::string(absolute), content);
}

void FakeMachine::tool(std::string_view name, std::string_view output, int status, double seconds) {
    // The output lives in its own file and the script cats it, so recorded text never has to be
    // escaped for the shell.
    const auto output_file = m_tree.file("outputs/" + std::string(name), output);
    const std::string calls = "'" + m_tree.path("calls.log").string() + "'";
    const std::string times = "'" + m_tree.path("times.log").string() + "'";
    const std::string tool(name);
    std::string body = "echo \"" + tool + " $*\" >> " + calls + "\n";
    // The start is logged before the sleep and the end after the output, so a tool killed while
    // sleeping leaves a start with no end.
    body += "echo \"" + tool + " start $(date +%s%N)\" >> " + times + "\n";
    body += "echo \"" + tool + " ${DISPLAY-(none)} ${WAYLAND_DISPLAY-(none)}\" >> '" +
            m_tree.path("displays.log").string() + "'\n";
    // std::to_string writes six decimals, so 0.3 becomes "sleep 0.300000"; zero adds no sleep at
    // all.
    if (seconds > 0) body += "sleep " + std::to_string(seconds) + "\n";
    body += "cat '" + output_file.string() + "'\n";
    body += "echo \"" + tool + " end $(date +%s%N)\" >> " + times + "\n";
    body += "exit " + std::to_string(status);
    m_tree.script("tools/" + tool, body);
}

std::string FakeMachine::displays_seen(std::string_view name) const {
    std::ifstream in(m_tree.path("displays.log"));
    const std::string prefix = std::string(name) + " ";
    // The space in the prefix keeps a tool's name from matching a longer name; only the first line
    // for the tool counts.
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    return "";
}

std::vector<std::string> FakeMachine::calls() const {
    std::vector<std::string> lines;
    std::ifstream in(m_tree.path("calls.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Names outside the list rank 5 and sort last; the stable sort keeps log order among equal
    // ranks.
    auto rank = [](const std::string& line) {
        static const std::vector<std::string> order{"nvidia-smi", "glxinfo", "vulkaninfo", "lspci", "xrandr"};
        auto found = std::find(order.begin(), order.end(), line.substr(0, line.find(' ')));
        return found - order.begin();
    };
    std::stable_sort(lines.begin(), lines.end(),
                     [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    return lines;
}

std::map<std::string, ToolRun> FakeMachine::runs() const {
    std::map<std::string, ToolRun> runs;
    std::ifstream in(m_tree.path("times.log"));
    std::string name, event;
    std::int64_t at = 0;
    // Reading stops at the first entry that is not name, word, number; a later entry for the same
    // name overwrites the earlier time.
    while (in >> name >> event >> at) {
        if (event == "start") runs[name].start_ns = at;
        if (event == "end") runs[name].end_ns = at;
    }
    return runs;
}

ScanEnv FakeMachine::env() const {
    ScanEnv env;
    env.root = m_tree.path("root");
    env.search_path = m_tree.path("tools").string();
    env.now = [] { return std::uint64_t{1'700'000'000'000}; };
    // The test runner's own XDG_DATA_DIRS must not decide where a case looks.
    env.data_dirs = "";
    // Nor its session's compositor or X server, nor where it runs itself.
    env.wayland_display = env.runtime_dir = env.x_display = "";
    // detect_placement reads the root when env() is called, so the marker files a case needs are
    // written before this call.
    env.placement = detect_placement(env.root);
    return env;
}

}  // namespace voxtane::test_support
