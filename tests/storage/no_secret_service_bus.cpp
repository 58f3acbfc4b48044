// Every test of this program runs on a session bus of its own on which nothing
// offers the Secret Service and nothing can be started on demand: no test
// reaches the developer's keyring, and the token store always meets a bus
// that answers "no such service", as on a desktop without a keyring.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "support/temp_tree.hpp"

namespace {

constexpr const char* bus_config = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@FOLDER@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

[[noreturn]] void give_up() {
    // Going on would put the tests on the developer's own bus and keyring.
    std::cerr << "could not start a private session bus with dbus-daemon\n";
    std::abort();
}

class BusWithoutSecretService : public ::testing::Environment {
public:
    void SetUp() override {
        m_tree = std::make_unique<voxtane::test_support::TempTree>();
        std::string config = bus_config;
        config.replace(config.find("@FOLDER@"), 8, m_tree->root().string());
        auto config_path = m_tree->file("bus.conf", config);

        const std::string config_option = "--config-file=" + config_path.string();

        int pipe_ends[2];
        if (pipe2(pipe_ends, O_CLOEXEC) != 0) give_up();
        m_daemon = fork();
        if (m_daemon < 0) give_up();
        if (m_daemon == 0) {
            // The bus goes when this program goes, even when it is killed.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(pipe_ends[1], STDOUT_FILENO);
            execlp("dbus-daemon", "dbus-daemon", "--nofork", "--print-address=1", config_option.c_str(), nullptr);
            _exit(127);
        }
        close(pipe_ends[1]);
        std::string address;
        char c;
        while (read(pipe_ends[0], &c, 1) == 1 && c != '\n') address += c;
        close(pipe_ends[0]);
        if (address.empty()) give_up();
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }

    void TearDown() override {
        if (m_daemon > 0) {
            kill(m_daemon, SIGTERM);
            waitpid(m_daemon, nullptr, 0);
        }
        m_tree.reset();
    }

private:
    std::unique_ptr<voxtane::test_support::TempTree> m_tree;
    pid_t m_daemon = 0;
};

[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new BusWithoutSecretService);

}  // namespace
