/*
 * Runs a loopback server on a thread of its own. It reads each HTTP request whole, sends whatever
 * bytes reply_with last stored, then closes the connection. The constructor binds a port the
 * kernel picks and starts serve, which accepts one connection at a time and hands it to answer.
 * The destructor sets m_stopping and shuts the listener down to end that loop. m_reply is shared
 * with the test thread under m_mutex, and m_requests counts only requests read in full.
 */
#include "cut_off_site.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace voxtane::test_support {

namespace {

// The length announced by a request's Content-Length header, 0 without one.
std::size_t announced_length(const std::string& head) {
    std::string lower(head);
    // Lowercasing lets the header name match in any letter case.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Searching after a CRLF skips the request line. For "Content-Length: 12", the text after the
    // 17-character match parses to 12, since stoul skips the leading space.
    auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return std::stoul(lower.substr(at + 17));
}

}  // namespace

CutOffSite::CutOffSite() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed port asks the kernel to choose one; getsockname then reads back the port it
    // chose.
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on a loopback port");
    m_port = ntohs(address.sin_port);
    // The thread starts last, once the listener and m_port are ready, because serve uses the
    // listener at once.
    m_thread = std::thread([this] { serve(); });
}

CutOffSite::~CutOffSite() {
    m_stopping = true;
    // Wakes the blocked accept().
    ::shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    ::close(m_listener);
}

void CutOffSite::reply_with(std::string bytes) {
    std::scoped_lock hold(m_mutex);
    m_reply = std::move(bytes);
}

std::string CutOffSite::origin() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void CutOffSite::serve() {
    while (!m_stopping) {
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            // Interrupted or aborted accepts are retried; any other error, including the one after
            // shutdown in the destructor, ends the loop.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        answer(connection);
        ::close(connection);
    }
}

void CutOffSite::answer(int connection) {
    // A client that stops sending must not hold the site forever.
    const timeval patience{5, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::string request;
    char buffer[4096];
    // The whole request is read before answering: closing with unread bytes
    // would reset the connection and the client might never see the answer.
    auto complete = [&request] {
        auto head_end = request.find("\r\n\r\n");
        return head_end != std::string::npos &&
               request.size() >= head_end + 4 + announced_length(request.substr(0, head_end));
    };
    while (!complete()) {
        ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        // A timeout, error or early close drops the connection with no reply and no count.
        if (got <= 0) return;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    ++m_requests;
    std::string reply;
    {
        std::scoped_lock hold(m_mutex);
        // Copied under the lock, so a reply_with call from the test thread cannot change the bytes
        // while they are sent.
        reply = m_reply;
    }
    std::string_view rest(reply);
    while (!rest.empty()) {
        // MSG_NOSIGNAL keeps a peer that has gone away from raising SIGPIPE in the test process; a
        // failed send just ends the reply.
        ssize_t sent = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
}

}  // namespace voxtane::test_support
