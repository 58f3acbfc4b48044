#pragma once
// A user namespace of the calling process's own: inside it the process may be
// root, or a user the password database does not know, and may mount file
// systems in a mount namespace of its own, without any privilege outside.
// Kernels may refuse it (a sysctl, a container's system call filter).

#include <sys/types.h>

#include <optional>
#include <string>

namespace voxtane::test_support {

// Moves the calling process (which must be single-threaded, e.g. a forked
// child) into a new user namespace, with `extra_flags` namespaces besides
// (e.g. CLONE_NEWNS), and maps `inside` user and group to its own. Nothing on
// success, else the reason.
[[nodiscard]] std::optional<std::string> enter_user_namespace(uid_t inside, gid_t inside_group, int extra_flags = 0);

// Whether a process of this user may enter a user namespace: tried in a
// forked child. Nothing when it may, else the reason.
[[nodiscard]] std::optional<std::string> why_no_user_namespace();

}  // namespace voxtane::test_support
