#pragma once
// Pieces of a fault test that must run in a process of their own: a forked
// child that gives up root, lowers its file size limit or mounts a small file
// system in a mount namespace of its own, all of which end with it.
//
// The child must not reach the token store's Secret Service client: GLib's
// worker threads of this process do not exist in the fork, and its thread
// pools would wait for them forever. The state file alone is safe.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace voxtane::test_support {

// What the child's body answered, or why it could not run.
struct ChildOutcome {
    bool completed = false;
    std::string report;
};

// Runs `body` in a forked child and hands back the text it returns. A body
// that reports "unsupported: ..." met a machine that cannot stage the fault.
[[nodiscard]] ChildOutcome run_in_child(const std::function<std::string()>& body);

// Drops to the unprivileged user 65534 for good; false unless root cannot be
// taken back.
[[nodiscard]] bool become_nobody();

// In a new mount namespace (the caller must be a single-threaded child),
// mounts a tmpfs with `options` on `folder`. A caller without the right to
// mount enters a user namespace of its own first, where the kernel allows
// one. Nothing on success, else the reason.
[[nodiscard]] std::optional<std::string> mount_private_tmpfs(const std::filesystem::path& folder,
                                                             std::string_view options);
// Remounts the tmpfs on `folder` read-only. Nothing on success, else the reason.
[[nodiscard]] std::optional<std::string> remount_read_only(const std::filesystem::path& folder);

// Names in `folder`, sorted and joined with ", "; "(missing)" when it cannot be listed.
[[nodiscard]] std::string listing(const std::filesystem::path& folder);

}  // namespace voxtane::test_support
