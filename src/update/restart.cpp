#include "update/restart.hpp"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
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

}  // namespace

std::string restart_program(const std::filesystem::path& program_file) {
    auto arguments = own_arguments();
    if (arguments.empty()) arguments.push_back(program_file.string());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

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
