/*
 * Creates a user namespace and maps one user and one group inside it to the caller's effective ids
 * outside. The three /proc/self map files are written in a fixed order. why_no_user_namespace
 * makes the attempt in a forked child, so the calling test process never changes namespace. The
 * child sends its reason over a pipe and exits with 1, or exits with 0 on success. The parent
 * reads the pipe until it closes, waits for the child, and answers nothing only for exit status 0.
 */
#include "support/user_namespace.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace voxtane::test_support {

namespace {

std::optional<std::string> write_map(const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return std::string(file) + ": " + std::strerror(errno);
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // errno is saved before close, which could overwrite it and so change the message.
    const int error = errno;
    ::close(fd);
    if (!whole) return std::string(file) + ": " + std::strerror(error);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> enter_user_namespace(uid_t inside, gid_t inside_group, int extra_flags) {
    // The outside ids are taken before unshare, because they are the ones the maps must name.
    const uid_t outside = ::geteuid();
    const gid_t outside_group = ::getegid();
    if (::unshare(CLONE_NEWUSER | extra_flags) != 0) return std::string("unshare: ") + std::strerror(errno);
    // An unprivileged process may map only itself, and groups only once setgroups is denied.
    if (auto why = write_map("/proc/self/uid_map", std::to_string(inside) + " " + std::to_string(outside) + " 1"))
        return why;
    if (auto why = write_map("/proc/self/setgroups", "deny")) return why;
    if (auto why =
            write_map("/proc/self/gid_map", std::to_string(inside_group) + " " + std::to_string(outside_group) + " 1"))
        return why;
    return std::nullopt;
}

std::optional<std::string> why_no_user_namespace() {
    int pipe_ends[2];
    // The parent closes the write end after the fork. That way its read sees end-of-file once the
    // child exits, instead of blocking on its own open copy.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0) return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        ::close(pipe_ends[0]);
        if (auto why = enter_user_namespace(0, 0)) {
            (void)!::write(pipe_ends[1], why->data(), why->size());
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string why;
    char buffer[256];
    // Reads until end-of-file, retrying a read interrupted by a signal and stopping on any other
    // error.
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        why.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    // Retries a wait interrupted by a signal, so the child is always reaped and its status is
    // known.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    // A child that failed without writing a reason still yields a message, for example one killed
    // by a signal.
    return why.empty() ? std::string("the trial child failed") : why;
}

}  // namespace voxtane::test_support
