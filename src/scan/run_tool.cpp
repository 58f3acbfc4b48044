#include "scan/run_tool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "common/unique_fd.hpp"
#include "common/utf8.hpp"

extern char** environ;

namespace voxtane {

namespace {

// Without a pidfd the exit is noticed by polling; this is how often.
constexpr std::chrono::milliseconds exit_check_interval{40};
// The probes print a few kilobytes; a tool that floods its output must not
// fill the memory in the seconds it is given.
constexpr std::size_t max_output_bytes = 16 * 1024 * 1024;
// How long a killed tool may take to end before the caller goes on without it.
constexpr std::chrono::milliseconds reap_margin{500};

class SpawnFileActions {
public:
    SpawnFileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&m_attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Starts the tool in a process group of its own (so that the whole group can
// be killed at the limit) with its output on `output_end`. Its standard input
// and error are the null device, and every other descriptor is closed so that
// a tool never holds on to the program's sockets or files.
std::optional<pid_t> spawn_tool(const std::string& path, std::string_view program,
                                const std::vector<std::string>& arguments, int output_end, ToolDisplay display) {
    SpawnFileActions actions;
    if (posix_spawn_file_actions_adddup2(actions.get(), output_end, STDOUT_FILENO) != 0 ||
        posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0 ||
        posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1) != 0)
        return std::nullopt;

    // The calling thread may block signals, and the program may ignore some
    // (a broken pipe, for one); the tool starts with the usual defaults.
    SpawnAttributes attributes;
    sigset_t no_signals, reset_signals;
    sigemptyset(&no_signals);
    sigemptyset(&reset_signals);
    for (int signal_number : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
        sigaddset(&reset_signals, signal_number);
    if (posix_spawnattr_setflags(attributes.get(),
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0 ||
        posix_spawnattr_setpgroup(attributes.get(), 0) != 0 ||
        posix_spawnattr_setsigmask(attributes.get(), &no_signals) != 0 ||
        posix_spawnattr_setsigdefault(attributes.get(), &reset_signals) != 0)
        return std::nullopt;

    std::vector<std::string> words{std::string(program)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        if (display == ToolDisplay::withheld &&
            (variable.starts_with("DISPLAY=") || variable.starts_with("WAYLAND_DISPLAY=")))
            continue;
        environment.push_back(*entry);
    }
    environment.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv.data(), environment.data()) != 0)
        return std::nullopt;
    return pid;
}

void reap(pid_t pid, int* status) {
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

enum class ExitState { running, exited, unknown };

// Looks without reaping, so the group id stays reserved until we are done.
ExitState exit_state(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return ExitState::unknown;
    return info.si_pid == pid ? ExitState::exited : ExitState::running;
}

// Waits at most `limit` for a killed tool to end; answers whether it did.
bool ends_within(pid_t pid, const UniqueFd& exit_signal, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (exit_state(pid) != ExitState::running) return true;
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0) return false;
        if (!exit_signal.valid()) {
            std::this_thread::sleep_for(std::min(remaining, exit_check_interval));
            continue;
        }
        pollfd watched{exit_signal.get(), POLLIN, 0};
        ::poll(&watched, 1, static_cast<int>(remaining.count()));
    }
}

// The tool is late, its state is unknown, or its answer is of no use: kill
// everything in its group, and the tool itself, which may have moved to
// another group. Neither id can have been reused, because the tool is not
// reaped yet. A killed process ends at once unless it is stuck in the kernel
// (a hung network mount, say); the caller does not wait for that beyond a
// short margin, and a thread of its own reaps the tool whenever it ends.
void kill_and_reap(pid_t pid, const UniqueFd& exit_signal) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    if (ends_within(pid, exit_signal, reap_margin)) {
        // Ended (or not ours to wait for any more): this never blocks.
        while (::waitpid(pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
        }
        return;
    }
    try {
        std::thread([pid] { reap(pid, nullptr); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the tool stays a zombie once it ends, which
        // costs a process slot but never the caller's time.
    }
}

enum class PipeState { open, closed, failed };

// Reads whatever the pipe holds right now.
PipeState drain(int fd, std::string& output) {
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            output.append(buffer, static_cast<std::size_t>(count));
            if (output.size() > max_output_bytes) return PipeState::failed;
            continue;
        }
        if (count == 0) return PipeState::closed;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? PipeState::open : PipeState::failed;
    }
}

// Called through syscall(): the C library's own wrapper is missing from some
// headers and libraries still in use.
int open_pidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool is_blank(std::string_view text) {
    return trim_unicode_whitespace(text).empty();
}

}  // namespace

std::string default_search_path() {
    const char* path = std::getenv("PATH");
    return path ? path : "/bin:/usr/bin";
}

std::optional<std::string> find_program(std::string_view program, std::string_view search_path) {
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string_view::npos) {
        std::string path(program);
        return is_executable_file(path) ? std::optional(path) : std::nullopt;
    }
    for (;;) {
        auto end = search_path.find(':');
        std::string_view folder = search_path.substr(0, end);
        std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + std::string(program);
        if (is_executable_file(candidate)) return candidate;
        if (end == std::string_view::npos) return std::nullopt;
        search_path.remove_prefix(end + 1);
    }
}

std::optional<std::string> run_tool(std::string_view program, const std::vector<std::string>& arguments,
                                    std::string_view search_path, std::chrono::milliseconds time_limit,
                                    ToolDisplay display) {
    auto path = find_program(program, search_path);
    if (!path) return std::nullopt;

    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
    UniqueFd read_end(pipe_ends[0]);
    UniqueFd write_end(pipe_ends[1]);

    const auto started = std::chrono::steady_clock::now();
    auto pid = spawn_tool(*path, program, arguments, write_end.get(), display);
    write_end.reset();  // our copy would keep the pipe open after the tool ends
    if (!pid) return std::nullopt;

    // A pidfd turns readable the moment the tool exits, so the wait ends then
    // rather than at the next periodic check.
    UniqueFd exit_signal(open_pidfd(*pid));
    if (::fcntl(read_end.get(), F_SETFL, O_NONBLOCK) != 0) {
        kill_and_reap(*pid, exit_signal);
        return std::nullopt;
    }

    // Read the pipe while the tool runs: a tool that prints more than the pipe
    // holds would otherwise block on write, never exit, and lose its whole
    // answer to the time limit.
    std::string output;
    PipeState pipe = PipeState::open;
    for (;;) {
        // Exit first, then read: everything the tool wrote before exiting is then in the pipe.
        ExitState state = exit_state(*pid);
        if (state == ExitState::unknown) break;
        if (pipe == PipeState::open) pipe = drain(read_end.get(), output);
        if (pipe == PipeState::failed) break;
        if (state == ExitState::exited) {
            // Whatever the tool left behind in its group goes with it.
            int status = 0;
            ::kill(-*pid, SIGKILL);
            reap(*pid, &status);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
            if (!is_valid_utf8(output) || is_blank(output)) return std::nullopt;
            return output;
        }
        auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(time_limit - (std::chrono::steady_clock::now() - started));
        if (remaining.count() <= 0) break;
        if (!exit_signal.valid()) remaining = std::min(remaining, exit_check_interval);

        pollfd watched[2];
        nfds_t count = 0;
        if (pipe == PipeState::open) watched[count++] = {read_end.get(), POLLIN, 0};
        if (exit_signal.valid()) watched[count++] = {exit_signal.get(), POLLIN, 0};
        ::poll(watched, count, static_cast<int>(remaining.count()));
    }
    kill_and_reap(*pid, exit_signal);
    return std::nullopt;
}

}  // namespace voxtane
