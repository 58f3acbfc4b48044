#include "support/loopback_server.hpp"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace voxtane::test_support {

LoopbackServer::LoopbackServer(std::string address) : m_address(std::move(address)) {
    if (!m_address.starts_with("127.")) throw std::invalid_argument("not a loopback address: " + m_address);
}

LoopbackServer::~LoopbackServer() {
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
}

void LoopbackServer::start() {
    m_port = m_server.bind_to_any_port(m_address);
    if (m_port <= 0) throw std::runtime_error("cannot bind a loopback port");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // This cpp-httplib has no wait_until_ready(); a request sent before the
    // accept loop runs would still be queued, but stop() before it would hang.
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LoopbackServer::origin() const {
    return "http://" + m_address + ":" + std::to_string(m_port);
}

}  // namespace voxtane::test_support
