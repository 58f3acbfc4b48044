#include "scan/x_display.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "common/regular_file.hpp"
#include "common/unique_fd.hpp"
#include "scan/run_tool.hpp"
#include "scan/text_parsing.hpp"

// XCB rather than Xlib: Xlib's connection set-up blocks with no limit, and a
// lost connection calls the process's fatal I/O error handler, which exits
// (GTK installs one in the window). XCB reports both as a broken connection.

namespace voxtane {

namespace {

using SteadyClock = std::chrono::steady_clock;

template <class T>
struct FreeReply {
    void operator()(T* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// The server's socket, abstract first as the X libraries try it; without
// blocking, so that a server whose queue is full refuses at once.
int connect_x_socket(int number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.c_str(), path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
        ::close(fd);
    }
    return -1;
}

// Cuts the connection when the deadline passes, which wakes XCB from any
// wait on the server with an error.
class Watchdog {
public:
    Watchdog(int fd, SteadyClock::time_point deadline)
        : m_thread([this, fd, deadline] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_until(lock, deadline, [this] { return m_finished; })) ::shutdown(fd, SHUT_RDWR);
          }) {}
    ~Watchdog() {
        {
            std::scoped_lock lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// As the xrandr tool computes it.
double refresh_of(const xcb_randr_mode_info_t& mode) {
    double lines = mode.vtotal;
    if (mode.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) lines *= 2;
    if (mode.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) lines /= 2;
    const double dots = static_cast<double>(mode.htotal) * lines;
    return dots > 0 ? mode.dot_clock / dots : 0;
}

std::optional<DisplayInfo> current_mode(xcb_connection_t* connection, int screen_number) {
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return std::nullopt;
    const xcb_window_t root = screens.data->root;

    const auto* extension = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!extension || !extension->present) return std::nullopt;
    Reply<xcb_randr_query_version_reply_t> version{
        xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 3), nullptr)};
    if (!version || (version->major_version == 1 && version->minor_version < 3)) return std::nullopt;

    Reply<xcb_randr_get_screen_resources_current_reply_t> resources{xcb_randr_get_screen_resources_current_reply(
        connection, xcb_randr_get_screen_resources_current(connection, root), nullptr)};
    if (!resources) return std::nullopt;
    const auto* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int output_count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    const auto* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
    const int mode_count = xcb_randr_get_screen_resources_current_modes_length(resources.get());
    const auto timestamp = resources->config_timestamp;

    for (int i = 0; i < output_count; ++i) {
        Reply<xcb_randr_get_output_info_reply_t> output{xcb_randr_get_output_info_reply(
            connection, xcb_randr_get_output_info(connection, outputs[i], timestamp), nullptr)};
        if (!output || output->crtc == XCB_NONE) continue;
        Reply<xcb_randr_get_crtc_info_reply_t> crtc{xcb_randr_get_crtc_info_reply(
            connection, xcb_randr_get_crtc_info(connection, output->crtc, timestamp), nullptr)};
        if (!crtc || crtc->mode == XCB_NONE) continue;
        for (int m = 0; m < mode_count; ++m) {
            if (modes[m].id != crtc->mode) continue;
            const std::int32_t hertz = refresh_from_millihertz(static_cast<std::int64_t>(refresh_of(modes[m]) * 1000));
            if (auto mode = within_bounds(DisplayInfo{modes[m].width, modes[m].height, hertz})) return mode;
            break;
        }
    }
    return std::nullopt;
}

// The Xauthority file holds a few entries; anything that is not a small
// regular file is not one.
std::optional<std::string> read_small_file(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return read_regular_file_at(AT_FDCWD, path, std::size_t{1} << 20);
}

std::string hostname() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

}  // namespace

std::optional<LocalXDisplay> parse_x_display(std::string_view display) {
    const auto colon = display.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto host = display.substr(0, colon);
    if (!host.empty() && host != "unix") return std::nullopt;
    auto rest = display.substr(colon + 1);
    const auto dot = rest.find('.');
    auto number = scan_text::parse_int32(rest.substr(0, dot));
    std::optional<std::int32_t> screen = 0;
    if (dot != std::string_view::npos) screen = scan_text::parse_int32(rest.substr(dot + 1));
    if (!number || !screen || *number < 0 || *screen < 0 || rest.front() == '+' || rest.front() == '-')
        return std::nullopt;
    return LocalXDisplay{*number, *screen};
}

std::optional<std::string> find_x_cookie(std::string_view xauthority, std::string_view hostname, int number) {
    // Entries: a 16-bit family, then address, display number, auth name and
    // data, each a big-endian 16-bit length and its bytes.
    constexpr std::uint16_t family_local = 256, family_wild = 65535;
    const std::string wanted_number = std::to_string(number);
    std::size_t at = 0;
    auto u16 = [&](std::uint16_t& value) {
        if (xauthority.size() - at < 2) return false;
        value = static_cast<std::uint16_t>(static_cast<unsigned char>(xauthority[at]) << 8 |
                                           static_cast<unsigned char>(xauthority[at + 1]));
        at += 2;
        return true;
    };
    auto field = [&](std::string_view& value) {
        std::uint16_t length = 0;
        if (!u16(length) || xauthority.size() - at < length) return false;
        value = xauthority.substr(at, length);
        at += length;
        return true;
    };
    while (at < xauthority.size()) {
        std::uint16_t family = 0;
        std::string_view address, entry_number, name, data;
        if (!u16(family) || !field(address) || !field(entry_number) || !field(name) || !field(data))
            return std::nullopt;
        const bool this_host = family == family_wild || (family == family_local && address == hostname);
        if (this_host && (entry_number.empty() || entry_number == wanted_number) && name == "MIT-MAGIC-COOKIE-1")
            return std::string(data);
    }
    return std::nullopt;
}

std::optional<DisplayInfo> ask_x_server(const ScanEnv& env) {
    auto display = parse_x_display(env.x_display);
    if (!display) return std::nullopt;
    const auto deadline = SteadyClock::now() + tool_time_limit;
    const UniqueFd socket{connect_x_socket(display->number)};
    if (!socket) return std::nullopt;
    // XCB gets a copy of the socket and closes it when it is done or fails;
    // the watchdog cuts the connection through the original, which stays
    // open until the watchdog has stopped, so it never touches a descriptor
    // number that has since been given to something else.
    const int xcb_fd = ::fcntl(socket.get(), F_DUPFD_CLOEXEC, 0);
    if (xcb_fd < 0) return std::nullopt;

    std::optional<std::string> cookie;
    if (auto file = read_small_file(env.x_authority)) cookie = find_x_cookie(*file, hostname(), display->number);
    static const char cookie_name[] = "MIT-MAGIC-COOKIE-1";
    xcb_auth_info_t auth{static_cast<int>(sizeof cookie_name - 1), const_cast<char*>(cookie_name),
                         cookie ? static_cast<int>(cookie->size()) : 0, cookie ? cookie->data() : nullptr};

    std::unique_ptr<xcb_connection_t, Disconnect> connection;
    std::optional<DisplayInfo> mode;
    {
        const Watchdog watchdog(socket.get(), deadline);
        connection.reset(xcb_connect_to_fd(xcb_fd, cookie ? &auth : nullptr));
        if (!xcb_connection_has_error(connection.get())) mode = current_mode(connection.get(), display->screen);
    }
    return mode;
}

}  // namespace voxtane
