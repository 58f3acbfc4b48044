#include "scan/scan_fixtures.hpp"

#include <filesystem>
#include <fstream>

namespace voxtane::test_support {

std::string recorded(std::string_view name) {
    return read_file(std::filesystem::path(VOXTANE_TEST_FIXTURES) / "scan" / name);
}

FakeMachine::FakeMachine() {
    std::filesystem::create_directories(m_tree.path("root"));
    std::filesystem::create_directories(m_tree.path("tools"));
}

void FakeMachine::file(std::string_view absolute, std::string_view content) {
    while (!absolute.empty() && absolute.front() == '/') absolute.remove_prefix(1);
    m_tree.file("root/" + std::string(absolute), content);
}

void FakeMachine::tool(std::string_view name, std::string_view output, int status) {
    const auto output_file = m_tree.file("outputs/" + std::string(name), output);
    const auto log = m_tree.path("calls.log");
    m_tree.script("tools/" + std::string(name), "echo \"" + std::string(name) + " $*\" >> '" + log.string() +
                                                    "'\ncat '" + output_file.string() + "'\nexit " +
                                                    std::to_string(status));
}

std::vector<std::string> FakeMachine::calls() const {
    std::vector<std::string> lines;
    std::ifstream in(m_tree.path("calls.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ScanEnv FakeMachine::env() const {
    ScanEnv env;
    env.root = m_tree.path("root");
    env.search_path = m_tree.path("tools").string();
    env.now = [] { return std::uint64_t{1'700'000'000'000}; };
    return env;
}

}  // namespace voxtane::test_support
