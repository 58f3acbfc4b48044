#pragma once
// A cpp-httplib server on a loopback address (127.0.0.1 unless told) with a
// port picked by the system, served
// from a thread of its own and stopped and joined when the test ends.

#include <httplib.h>

#include <string>
#include <thread>

#include "support/env_guard.hpp"

namespace voxtane::test_support {

class LoopbackServer {
public:
    // `address` must be a loopback address: tests send nothing off this machine.
    explicit LoopbackServer(std::string address = "127.0.0.1");
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Routes are added before start().
    httplib::Server& routes() { return m_server; }
    // Binds, starts serving and returns once the server takes requests.
    void start();
    [[nodiscard]] int port() const { return m_port; }
    // "http://ADDRESS:PORT"
    [[nodiscard]] std::string origin() const;

private:
    httplib::Server m_server;
    std::string m_address;
    std::thread m_thread;
    int m_port = -1;
};

// A proxy named in the environment would carry test requests off this
// machine; the HTTP client is told to reach every host directly.
inline void bypass_proxies(EnvGuard& env) {
    env.set("no_proxy", "*").set("NO_PROXY", "*");
}

}  // namespace voxtane::test_support
