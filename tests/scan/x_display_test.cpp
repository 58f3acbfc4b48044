/*
 * Tests the X side of the display scan. It covers parse_x_display's reading of DISPLAY strings,
 * find_x_cookie's lookup in Xauthority data built by entry(), and ask_x_server against a real Xvfb
 * and against a socket that never answers. Xvfb picks its own display number and reports it
 * through a pipe. The fixture then files the cookie under that number, so the scan can
 * authenticate without the xrandr tool. A wrong authority file must make the server refuse, which
 * shows the cookie is really sent.
 */
#include "scan/x_display.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "scan/display_detect.hpp"
#include "scan/scan_fixtures.hpp"
#include "scan/test_compositor.hpp"
#include "support/processes.hpp"

extern char** environ;

namespace voxtane {
namespace {

using std::nullopt;

// Only a bare ':' or 'unix:' prefix counts as local, and a missing screen defaults to 0. Rejected:
// a host name, an empty, non-numeric or negative number, and a dot with no screen after it.
TEST(ParseXDisplay, KnowsLocalServersOnly) {
    struct {
        const char* display;
        std::optional<LocalXDisplay> expected;
    } cases[] = {
        {":0", LocalXDisplay{0, 0}},
        {":1.2", LocalXDisplay{1, 2}},
        {"unix:7", LocalXDisplay{7, 0}},
        {"localhost:10.0", nullopt},
        {"", nullopt},
        {":", nullopt},
        {":x", nullopt},
        {":-1", nullopt},
        {":0.", nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(parse_x_display(c.display), c.expected);
    }
}

// Builds one Xauthority record. It starts with a two-byte big-endian family, followed by address,
// number, name and data, each as a two-byte big-endian length and then its bytes. For example,
// family 256 gives the bytes 0x01 0x00.
std::string entry(std::uint16_t family, std::string_view address, std::string_view number, std::string_view name,
                  std::string_view data) {
    std::string out{static_cast<char>(family >> 8), static_cast<char>(family & 0xff)};
    for (auto field : {address, number, name, data}) {
        out += static_cast<char>(field.size() >> 8);
        out += static_cast<char>(field.size() & 0xff);
        out += field;
    }
    return out;
}

TEST(FindXCookie, TakesThisHostsEntryForTheDisplay) {
    // Holds a zero byte, so it is built with an explicit length; this checks that the data is
    // taken by its length field, not up to a NUL.
    const std::string cookie("\x01\x00\xfe", 3);
    // Only the last record matches host, number and the MIT-MAGIC-COOKIE-1 name. The others each
    // differ in one of the three, so the search must check all of them.
    const std::string file =
        entry(256, "other", "3", "MIT-MAGIC-COOKIE-1", "no") + entry(256, "here", "2", "MIT-MAGIC-COOKIE-1", "no") +
        entry(256, "here", "3", "XDM-AUTHORIZATION-1", "no") + entry(256, "here", "3", "MIT-MAGIC-COOKIE-1", cookie);
    EXPECT_EQ(find_x_cookie(file, "here", 3), cookie);
    EXPECT_EQ(find_x_cookie(file, "here", 4), nullopt);
    // The 65535-family record has an empty address and still matches the host 'here'.
    EXPECT_EQ(find_x_cookie(entry(65535, "", "4", "MIT-MAGIC-COOKIE-1", "w"), "here", 4), "w");
    // Dropping the last byte leaves the final record's data shorter than its length field. That
    // truncated record yields nullopt rather than a partial cookie.
    EXPECT_EQ(find_x_cookie(file.substr(0, file.size() - 1), "here", 3), nullopt);  // cut short
}

// A real X server with RandR; xrandr is kept out of the scan's PATH.
class Xvfb {
public:
    // Every early return leaves m_display empty, which the test reads as Xvfb not starting.
    Xvfb() {
        const std::string auth = m_tree.path("Xauthority").string();
        // The server's cookie file, as xvfb-run makes it.
        const auto made = test_support::run_command("xauth -q -f '" + auth +
                                                    "' add :0 MIT-MAGIC-COOKIE-1 00112233445566778899aabbccddeeff "
                                                    "2>&1 && echo made");
        // The echo runs only if xauth succeeds, so 'made' in the output shows the file was
        // written.
        if (made.text.find("made") == std::string::npos) return;
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
        std::vector<std::string> args{"Xvfb",      "-displayfd", "3",        "-screen", "0", "1440x900x24",
                                      "-nolisten", "tcp",        "-noreset", "-auth",   auth};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Xvfb writes its chosen display number, ended by a newline, to descriptor 3, which is the
        // pipe's write end in the child.
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_fds[1]);
        // The parent closed its write end first, so an Xvfb that exits without writing ends this
        // loop with an empty number.
        std::string number;
        char c;
        while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipe_fds[0]);
        if (number.empty()) return;
        // The first cookie sat under :0 because -auth must be given before the number is known.
        // The scan looks the cookie up by the real number, so it is filed again under that number.
        m_display = ":" + number;
        // The cookie under this display's number, for the scan.
        (void)test_support::run_command("xauth -q -f '" + auth + "' add " + m_display +
                                        " MIT-MAGIC-COOKIE-1 00112233445566778899aabbccddeeff");
        m_auth = auth;
    }
    ~Xvfb() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    [[nodiscard]] const std::string& display() const { return m_display; }
    [[nodiscard]] const std::string& auth() const { return m_auth; }

private:
    test_support::TempTree m_tree;
    pid_t m_pid = -1;
    std::string m_display, m_auth;
};

TEST(AskXServer, ReadsTheCurrentModeOfARealServerWithoutTheTool) {
    Xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    test_support::FakeMachine machine;  // no xrandr among its tools
    ScanEnv env = machine.env();
    env.x_display = server.display();
    env.x_authority = server.auth();

    const auto display = detect_display(env);
    ASSERT_TRUE(display);
    EXPECT_EQ(std::pair(display->width, display->height), std::pair(1440, 900));
    // Asking the server directly must give the same DisplayInfo, rate included, while the line
    // above checks only the size.
    EXPECT_EQ(ask_x_server(env), display);

    // The cookie is what lets the scan in: without it the server refuses.
    env.x_authority = machine.env().root.string() + "/no-such-file";
    EXPECT_EQ(ask_x_server(env), nullopt);
}

TEST(AskXServer, GivesUpOnAServerThatNeverAnswers) {
    // An X socket of its own number that takes the connection and stays silent.
    const int number = 6000 + static_cast<int>(::getpid() % 1000);
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    std::filesystem::create_directories("/tmp/.X11-unix");
    std::filesystem::remove(path);
    // The socket listens but never accepts. The kernel queues the connection, so connecting
    // succeeds, no reply ever arrives, and the scan must give up on its own limit.
    const int listener = test_support::listen_unix(path);
    test_support::FakeMachine machine;
    ScanEnv env = machine.env();
    env.x_display = ":" + std::to_string(number);
    EXPECT_EQ(ask_x_server(env), nullopt);
    ::close(listener);
    // The socket file outlives the closed descriptor, so it is removed here.
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace voxtane
