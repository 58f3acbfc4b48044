/*
 * Reads /proc and runs shell commands for tests. has_ended counts a process as ended when its stat
 * file can no longer be read, or when its state letter is Z. ends_within_a_while polls has_ended,
 * and run_command gathers a command's standard output through popen.
 */
#include "support/processes.hpp"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace voxtane::test_support {

bool has_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state letter follows the ") " that closes the command name. rfind finds the last ')', so
    // a name that itself contains ')' is still skipped whole.
    auto after_name = line.rfind(')');
    return after_name != std::string::npos && line.substr(after_name + 2, 1) == "Z";
}

bool ends_within_a_while(pid_t pid) {
    // 500 polls of 20 ms each give the ten-second limit. The final call answers for the moment the
    // polling stopped.
    for (int i = 0; i < 500 && !has_ended(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return has_ended(pid);
}

CommandOutput run_command(const std::string& command) {
    CommandOutput output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.text.append(buffer, got);
    int status = pclose(pipe);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

}  // namespace voxtane::test_support
