// Every test of this program runs on a session bus of its own on which nothing
// offers the Secret Service and nothing can be started on demand: no test
// reaches the developer's keyring, and the token store always meets a bus
// that answers "no such service", as on a desktop without a keyring.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <cstdio>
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

class BusWithoutSecretService : public ::testing::Environment {
public:
    void SetUp() override {
        m_tree = std::make_unique<voxtane::testing::TempTree>();
        std::string config = bus_config;
        config.replace(config.find("@FOLDER@"), 8, m_tree->root().string());
        auto config_path = m_tree->file("bus.conf", config);

        const std::string command = "dbus-daemon --fork --print-address=1 --print-pid=1 --config-file=" +
                                    config_path.string();
        std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
        char address[512] = {};
        long pid = 0;
        if (!out || !std::fgets(address, sizeof address, out.get()) || std::fscanf(out.get(), "%ld", &pid) != 1) {
            // Going on would put the tests on the developer's own bus and keyring.
            std::cerr << "could not start a private session bus with dbus-daemon\n";
            std::abort();
        }
        std::string trimmed(address);
        trimmed.erase(trimmed.find_last_not_of("\r\n") + 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", trimmed.c_str(), 1);
        m_daemon = static_cast<pid_t>(pid);
    }

    void TearDown() override {
        if (m_daemon > 0) kill(m_daemon, SIGTERM);
        m_tree.reset();
    }

private:
    std::unique_ptr<voxtane::testing::TempTree> m_tree;
    pid_t m_daemon = 0;
};

[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new BusWithoutSecretService);

}  // namespace
