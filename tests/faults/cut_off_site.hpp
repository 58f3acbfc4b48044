#pragma once
// A site on 127.0.0.1 that breaks off its answers: it reads each request
// whole, sends the bytes it was given (an answer cut short) and closes the
// connection. Plain sockets, because an HTTP server library would always
// finish what it started.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace voxtane::test_support {

class CutOffSite {
public:
    CutOffSite();
    ~CutOffSite();
    CutOffSite(const CutOffSite&) = delete;
    CutOffSite& operator=(const CutOffSite&) = delete;

    // What every later connection receives before it is closed.
    void reply_with(std::string bytes);
    // "http://127.0.0.1:PORT"
    [[nodiscard]] std::string origin() const;
    [[nodiscard]] int requests_seen() const { return m_requests; }

private:
    void serve();
    void answer(int connection);

    int m_listener = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::string m_reply;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

}  // namespace voxtane::test_support
