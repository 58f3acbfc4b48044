#include "update/restart.hpp"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "common/os_error.hpp"

namespace voxtane::update {

namespace {

// The arguments the process was started with, as the kernel kept them.
std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < all.size();) {
        auto end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// The processes whose parent is this one, read from /proc.
std::vector<pid_t> own_children() {
    std::vector<pid_t> children;
    const pid_t self = getpid();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const auto name_end = stat.rfind(')');
        if (name_end == std::string::npos) continue;
        std::istringstream rest(stat.substr(name_end + 1));
        std::string state;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == self) children.push_back(std::stoi(name));
    }
    return children;
}

// Ends every child and sees it reaped before the image is replaced. The web
// view's helper processes end only once the exec closes their sockets, and
// then as children of the new image, which never waits for them: each update
// would leave two more zombies. GLib reaps the children it watches itself, and
// reaping one under it would make it warn, so those are given a moment first.
void end_own_children() {
    constexpr auto reap_limit = std::chrono::seconds(2);
    for (int round = 0; round < 3; ++round) {
        auto children = own_children();
        if (children.empty()) return;
        for (pid_t child : children) kill(child, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + reap_limit;
        while (!children.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            children = own_children();
        }
        for (pid_t child : children) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
}

}  // namespace

std::string restart_program(const std::filesystem::path& program_file) {
    auto arguments = own_arguments();
    if (arguments.empty()) arguments.push_back(program_file.string());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    end_own_children();
    // Marked close-on-exec rather than closed: the new program starts with only
    // the standard descriptors, and should the start fail this process still
    // has all of its own.
    if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
        return "The update was installed but the restart failed: " + os_error_text(errno);
    execv(program_file.c_str(), argv.data());
    return "The update was installed but the program could not restart: " + os_error_text(errno) +
           ". Start it again to use the new version.";
}

}  // namespace voxtane::update
