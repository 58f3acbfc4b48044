// How much time run_tool adds on top of a tool that exits at once. The
// reference is a bare posix_spawn + waitpid of the same tool, measured in the
// same run; the difference is what the runner itself costs (a wait that woke
// only every 40 ms would add about 20 ms on average).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scan/run_tool.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double median_ms(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double bare_spawn_ms(const std::string& path) {
    char ready[] = "ready";
    char* argv[] = {const_cast<char*>(path.c_str()), ready, nullptr};
    auto start = Clock::now();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) != 0) std::exit(1);
    waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double run_tool_ms(const std::string& search_path) {
    auto start = Clock::now();
    // `echo` exits at once and prints something, so the answer is a success.
    auto answer = voxtane::run_tool("echo", {"ready"}, search_path);
    double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!answer) std::exit(1);
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 300;
    const std::string search_path = "/bin:/usr/bin";
    auto echo = voxtane::find_program("echo", search_path);
    if (!echo) return 1;

    std::vector<double> bare, runner;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(bare_spawn_ms(*echo));
        runner.push_back(run_tool_ms(search_path));
    }
    const double bare_median = median_ms(bare), runner_median = median_ms(runner);
    std::printf("runs: %d\n", runs);
    std::printf("bare spawn+wait median: %.3f ms\n", bare_median);
    std::printf("run_tool median:        %.3f ms\n", runner_median);
    std::printf("run_tool overhead:      %.3f ms (target < 2 ms)\n", runner_median - bare_median);
    std::printf("ratio run_tool/bare:    %.2f\n", runner_median / bare_median);
    return 0;
}
