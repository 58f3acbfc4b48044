#pragma once
// Wayland servers of the tests' own, for what weston cannot be made to
// advertise: several outputs, any mode and rate, and one that takes the
// connection and never answers.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_tree.hpp"

struct wl_display;

namespace voxtane::test_support {

struct FakeOutput {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t refresh_mhz = 0;
    // Without a current mode the output advertises its mode as merely preferred.
    bool current = true;
};

// A compositor on libwayland-server, served from a thread of its own, that
// advertises `outputs` as wl_output globals in that order. Each output also
// lists a smaller mode that is not the current one first.
class TestCompositor {
public:
    explicit TestCompositor(std::vector<FakeOutput> outputs);
    ~TestCompositor();
    TestCompositor(const TestCompositor&) = delete;
    TestCompositor& operator=(const TestCompositor&) = delete;

    [[nodiscard]] const std::string& socket_path() const { return m_socket_path; }

private:
    TempTree m_tree;
    std::string m_socket_path;
    std::vector<FakeOutput> m_outputs;
    wl_display* m_display = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A socket that accepts connections and never reads or writes a byte.
class SilentCompositor {
public:
    SilentCompositor();
    ~SilentCompositor();
    SilentCompositor(const SilentCompositor&) = delete;
    SilentCompositor& operator=(const SilentCompositor&) = delete;

    [[nodiscard]] const std::string& socket_path() const { return m_socket_path; }

private:
    TempTree m_tree;
    std::string m_socket_path;
    int m_listener = -1;
    std::vector<int> m_accepted;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A listening Unix socket at `path`.
[[nodiscard]] int listen_unix(const std::string& path);

}  // namespace voxtane::test_support
