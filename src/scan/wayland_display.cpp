/*
 * Asks a Wayland compositor directly for the current modes of its outputs, over a non-blocking
 * Unix socket. ask_compositor builds the socket path from the environment, and
 * ask_compositor_outputs connects and binds each announced wl_output into a Session. It then runs
 * two sync round trips under one deadline, during which on_mode records each output's current
 * mode. first_output_mode picks the first output whose mode passes within_bounds. The output
 * proxies and the registry are destroyed before the display disconnects.
 */
#include "scan/wayland_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "scan/run_tool.hpp"

namespace voxtane {

namespace {

using SteadyClock = std::chrono::steady_clock;

// More outputs than any desk holds; a compositor announcing more gets no more bound.
constexpr std::size_t max_outputs = 32;

// Held by unique_ptr, so the address given to the listener stays valid while the outputs vector
// grows.
struct Output {
    wl_output* proxy = nullptr;
    std::optional<OutputMode> current;
};

struct Session {
    std::vector<std::unique_ptr<Output>> outputs;
    // Set by on_sync_done; cleared by sync before each round trip.
    bool synced = false;
};

void on_geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
                 const char*, std::int32_t) {}
void on_mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
             std::int32_t refresh_mhz) {
    // Only the mode flagged current is kept; a later current mode replaces an earlier one.
    if (flags & WL_OUTPUT_MODE_CURRENT) static_cast<Output*>(data)->current = OutputMode{width, height, refresh_mhz};
}
void on_done(void*, wl_output*) {}
void on_scale(void*, wl_output*, std::int32_t) {}

// Bound at version 1: its geometry and mode events are all the scan needs.
constexpr wl_output_listener output_listener{on_geometry, on_mode, on_done, on_scale, nullptr, nullptr};

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* session = static_cast<Session*>(data);
    // Other globals are ignored, and outputs past the 32nd are not bound, so their modes never
    // appear.
    if (std::strcmp(interface, wl_output_interface.name) != 0 || session->outputs.size() >= max_outputs) return;
    auto output = std::make_unique<Output>();
    // Bound at version 1 whatever version is offered; the two null listener slots are for events
    // of later versions, which this binding does not receive.
    output->proxy = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
    // On a failed bind the Output is freed and the global skipped.
    if (!output->proxy) return;
    wl_output_add_listener(output->proxy, &output_listener, output.get());
    session->outputs.push_back(std::move(output));
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener registry_listener{on_global, on_global_remove};

void on_sync_done(void* data, wl_callback*, std::uint32_t) {
    static_cast<Session*>(data)->synced = true;
}
constexpr wl_callback_listener sync_listener{on_sync_done};

// Connects without blocking: a compositor whose listen queue is full
// refuses at once rather than holding the scan. The caller owns the answer.
int connect_socket(const std::string& path) {
    sockaddr_un address{};
    // The path and its terminator must fit: sun_path holds 108 bytes on Linux, so a 108-character
    // path is refused.
    if (path.size() >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // SOCK_CLOEXEC keeps the socket out of tools that other scan threads start at the same time.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // Every failure, including a full listen queue, closes the socket and answers -1.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct DisplayDisconnect {
    // Lets unique_ptr disconnect the display, which also closes its socket.
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};

// Sends what is queued and reads events until `session.synced` or the
// deadline, never blocking past it (wl_display_roundtrip would wait for ever
// on a compositor that never answers).
bool wait_for_sync(wl_display* display, int fd, Session& session, SteadyClock::time_point deadline) {
    while (!session.synced) {
        // prepare_read refuses while events are queued, so those are dispatched first, which may
        // already set `synced`.
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0) return false;
        // A prepared read must be cancelled before leaving the loop.
        if (session.synced) {
            wl_display_cancel_read(display);
            break;
        }
        // EAGAIN means the socket's buffer is full; the poll then also waits for room so the rest
        // is sent on the next pass.
        const bool all_sent = wl_display_flush(display) >= 0;
        if (!all_sent && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return false;
        }
        // Rounded up, so 0.3 ms left polls for 1 ms instead of 0; a deadline already past skips
        // poll and fails below.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        pollfd wanted{fd, static_cast<short>(POLLIN | (all_sent ? 0 : POLLOUT)), 0};
        const int ready = left.count() > 0 ? ::poll(&wanted, 1, static_cast<int>(left.count())) : 0;
        // A signal restarts the pass with the time left worked out again.
        if (ready < 0 && errno == EINTR) {
            wl_display_cancel_read(display);
            continue;
        }
        // A timeout or poll error ends the wait as a failure.
        if (ready <= 0) {
            wl_display_cancel_read(display);
            return false;
        }
        if (wanted.revents & POLLNVAL) {
            wl_display_cancel_read(display);
            return false;
        }
        // A hang-up is read too: the read then fails and ends the wait.
        if (wanted.revents & (POLLIN | POLLHUP | POLLERR)) {
            if (wl_display_read_events(display) < 0) return false;
        } else {
            // Only writable: nothing to read, so the read is cancelled and the loop flushes again.
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0) return false;
    }
    // A protocol error the display has recorded fails the wait even after the sync arrived.
    return wl_display_get_error(display) == 0;
}

bool sync(wl_display* display, int fd, Session& session, SteadyClock::time_point deadline) {
    // Reset so the second round waits for its own callback, not the first one's.
    session.synced = false;
    wl_callback* callback = wl_display_sync(display);
    if (!callback) return false;
    wl_callback_add_listener(callback, &sync_listener, &session);
    const bool done = wait_for_sync(display, fd, session, deadline);
    // The callback is destroyed whether or not it fired.
    wl_callback_destroy(callback);
    return done;
}

}  // namespace

std::optional<std::string> wayland_socket_path(const ScanEnv& env) {
    if (env.wayland_display.empty()) return std::nullopt;
    // "/tmp/w" is used as it is; "wayland-0" with XDG_RUNTIME_DIR "/run/user/1000" gives
    // "/run/user/1000/wayland-0".
    if (env.wayland_display.front() == '/') return env.wayland_display;
    if (env.runtime_dir.empty()) return std::nullopt;
    return env.runtime_dir + "/" + env.wayland_display;
}

std::optional<std::vector<std::optional<OutputMode>>> ask_compositor_outputs(const std::string& socket_path,
                                                                             std::chrono::milliseconds time_limit) {
    // One deadline covers both round trips, so the whole exchange waits at most `time_limit`, not
    // twice it.
    const auto deadline = SteadyClock::now() + time_limit;
    const int raw_fd = connect_socket(socket_path);
    if (raw_fd < 0) return std::nullopt;
    // The display owns the socket from here on, and closes it also when it
    // cannot be made.
    std::unique_ptr<wl_display, DisplayDisconnect> display{wl_display_connect_to_fd(raw_fd)};
    // Declared before `session`, so the display is disconnected last, after every proxy is gone.
    if (!display) return std::nullopt;
    Session session;
    wl_registry* registry = wl_display_get_registry(display.get());
    if (!registry) return std::nullopt;
    wl_registry_add_listener(registry, &registry_listener, &session);
    // The first answer lists the globals (and binds the outputs among them);
    // the second comes after every bound output has described itself.
    const bool answered =
        sync(display.get(), raw_fd, session, deadline) && sync(display.get(), raw_fd, session, deadline);
    std::vector<std::optional<OutputMode>> modes;
    // Modes are collected and proxies destroyed even on failure; an output with no current mode
    // keeps its place as an empty entry.
    for (auto& output : session.outputs) {
        modes.push_back(output->current);
        wl_output_destroy(output->proxy);
    }
    wl_registry_destroy(registry);
    if (!answered) return std::nullopt;
    return modes;
}

std::optional<DisplayInfo> first_output_mode(const std::vector<std::optional<OutputMode>>& outputs) {
    for (const auto& output : outputs) {
        if (!output) continue;
        // Outputs whose size or refresh fail within_bounds are passed over for the next one.
        if (auto mode =
                within_bounds(DisplayInfo{output->width, output->height, refresh_from_millihertz(output->refresh_mhz)}))
            return mode;
    }
    return std::nullopt;
}

std::optional<DisplayInfo> ask_compositor(const ScanEnv& env) {
    auto path = wayland_socket_path(env);
    if (!path) return std::nullopt;
    // Bounded by the same time limit as the external tools.
    auto outputs = ask_compositor_outputs(*path, tool_time_limit);
    if (!outputs) return std::nullopt;
    return first_output_mode(*outputs);
}

}  // namespace voxtane
