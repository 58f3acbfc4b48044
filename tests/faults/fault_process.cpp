/*
 * Holds helpers for fault tests that need a forked child. run_in_child forks, runs the body there
 * and sends the text it returns back over a pipe. The parent reads that text until end of file,
 * then reaps the child. Inside the child, become_nobody drops privileges for good, and
 * mount_private_tmpfs gives it a mount namespace with a tmpfs on a folder. remount_read_only then
 * turns that tmpfs read-only. listing renders a folder's names as a stable string for assertions.
 */
#include "fault_process.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "support/user_namespace.hpp"

namespace voxtane::test_support {

namespace {

constexpr uid_t nobody = 65534;

void write_whole(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        // A write that returns 0, or fails with anything but EINTR, drops the rest of the text
        // without a report.
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

ChildOutcome run_in_child(const std::function<std::string()>& body) {
    int pipe_ends[2];
    // O_CLOEXEC keeps the pipe ends out of any program the body might exec.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return {false, std::strerror(errno)};
    pid_t child = ::fork();
    if (child < 0) return {false, std::strerror(errno)};
    if (child == 0) {
        ::close(pipe_ends[0]);
        std::string report;
        // A thrown exception becomes the report, so the parent still gets text and a normal exit.
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("exception: ") + e.what();
        }
        write_whole(pipe_ends[1], report);
        // No exit handlers: they belong to the test program, not to this copy of it.
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string report;
    char buffer[4096];
    // End of file comes only when every write end is closed: the parent's was closed above, and
    // the child's closes when it exits.
    for (;;) {
        ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // A child that was killed or exited non-zero gets its raw wait status appended; a child killed
    // by SIGKILL shows 9.
    return {completed, completed ? report : report + " (child ended with status " + std::to_string(status) + ")"};
}

bool become_nobody() {
    // setgroups and setgid must come before setuid, since afterwards the process may do neither.
    // The final setuid(0) must fail, which proves root cannot be taken back.
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0 && ::setuid(0) != 0;
}

std::optional<std::string> mount_private_tmpfs(const std::filesystem::path& folder, std::string_view options) {
    if (::unshare(CLONE_NEWNS) != 0) {
        // errno is saved because the calls that follow may overwrite it before it is reported.
        const int refused = errno;
        // Without the right to mount here, a user namespace of the child's own brings it.
        if (refused != EPERM) return std::string("unshare: ") + std::strerror(refused);
        // A reason returned here is reported together with the first refusal.
        if (auto why = enter_user_namespace(0, 0, CLONE_NEWNS))
            return std::string("unshare: ") + std::strerror(refused) + "; in a user namespace: " + *why;
    }
    // Mounts made here must not reach the rest of the machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    // The copy gives mount the null-terminated text that a string_view does not promise.
    const std::string data(options);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, data.c_str()) != 0)
        return std::string("mount tmpfs: ") + std::strerror(errno);
    return std::nullopt;
}

std::optional<std::string> remount_read_only(const std::filesystem::path& folder) {
    // MS_REMOUNT changes only the flags of the mount already on the folder, so the tmpfs keeps its
    // contents.
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return std::string("remount read-only: ") + std::strerror(errno);
    return std::nullopt;
}

std::string listing(const std::filesystem::path& folder) {
    std::error_code error;
    std::vector<std::string> names;
    // The error_code forms do not throw; a failure at opening or while stepping stops the loop and
    // gives "(missing)".
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (error) return "(missing)";
    std::sort(names.begin(), names.end());
    std::string joined;
    // Names b and a give "a, b"; an empty folder gives "".
    for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

}  // namespace voxtane::test_support
