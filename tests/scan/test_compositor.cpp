/*
 * Runs small Wayland servers on Unix sockets inside their own temporary trees. TestCompositor
 * registers one wl_output global per FakeOutput and pumps the libwayland-server event loop on a
 * background thread. SilentCompositor only accepts connections on its thread and holds them. In
 * both, the destructor sets the stop flag and joins the thread before closing anything, and a 20
 * ms wait bounds how long the stop takes to be seen.
 */
#include "scan/test_compositor.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace voxtane::test_support {

namespace {

void release_output(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}
const struct wl_output_interface output_requests = {release_output};

// Runs on each client bind. `data` points into m_outputs, so that vector must not be resized while
// the display lives.
void bind_output(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    const auto* output = static_cast<const FakeOutput*>(data);
    wl_resource* resource =
        wl_resource_create(client, &wl_output_interface, static_cast<int>(std::min(version, 3u)), id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(resource, &output_requests, nullptr, nullptr);
    wl_output_send_geometry(resource, 0, 0, 600, 340, WL_OUTPUT_SUBPIXEL_UNKNOWN, "test", "fake",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    // A 640x480 mode with no flags goes first, so a reader must pick the mode flagged current
    // rather than the first one listed.
    wl_output_send_mode(resource, 0, 640, 480, 60000);
    wl_output_send_mode(resource,
                        output->current ? WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED : WL_OUTPUT_MODE_PREFERRED,
                        output->width, output->height, output->refresh_mhz);
    // The done event closes the batch of output events and exists only from version 2, so a
    // version-1 client gets none.
    if (wl_resource_get_version(resource) >= 2) wl_output_send_done(resource);
}

}  // namespace

// Binding fails if a file already exists at `path`. The zeroed address keeps the strncpy copy
// terminated even when the path is too long. Throws on any failure; the caller owns the returned
// descriptor.
int listen_unix(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0)
        throw std::runtime_error("cannot listen at " + path);
    return fd;
}

TestCompositor::TestCompositor(std::vector<FakeOutput> outputs)
    : m_socket_path(m_tree.path("wayland-test").string()), m_outputs(std::move(outputs)) {
    m_display = wl_display_create();
    if (!m_display || wl_display_add_socket_fd(m_display, listen_unix(m_socket_path)) != 0)
        throw std::runtime_error("cannot start the test compositor");
    // The globals are created in vector order, so clients see the outputs in the order given.
    for (auto& output : m_outputs) wl_global_create(m_display, &wl_output_interface, 3, &output, bind_output);
    m_thread = std::thread([this] {
        wl_event_loop* loop = wl_display_get_event_loop(m_display);
        while (!m_stop) {
            // The 20 ms dispatch timeout bounds how long the loop takes to notice m_stop. Flushing
            // afterwards pushes queued events, such as a bind's modes, out to the clients.
            wl_event_loop_dispatch(loop, 20);
            wl_display_flush_clients(m_display);
        }
    });
}

TestCompositor::~TestCompositor() {
    m_stop = true;
    m_thread.join();
    wl_display_destroy_clients(m_display);
    wl_display_destroy(m_display);
}

SilentCompositor::SilentCompositor() : m_socket_path(m_tree.path("wayland-silent").string()) {
    m_listener = listen_unix(m_socket_path);
    m_thread = std::thread([this] {
        while (!m_stop) {
            pollfd incoming{m_listener, POLLIN, 0};
            if (::poll(&incoming, 1, 20) > 0) {
                // Only this thread touches m_accepted until the destructor has joined it.
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) m_accepted.push_back(client);
            }
        }
    });
}

SilentCompositor::~SilentCompositor() {
    m_stop = true;
    m_thread.join();
    for (int fd : m_accepted) ::close(fd);
    ::close(m_listener);
}

}  // namespace voxtane::test_support
