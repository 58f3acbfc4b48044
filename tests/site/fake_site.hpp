#pragma once
// A loopback server that plays the site for one test: each endpoint answers
// what the test set (200 "{}" until then) and every request is kept.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"

namespace voxtane::test_support {

struct SeenRequest {
    std::string method;
    std::string body;
    std::optional<std::string> authorization;
};

class FakeSite {
public:
    FakeSite();
    // "http://127.0.0.1:PORT", for VOXTANE_SITE_URL.
    [[nodiscard]] std::string origin() const { return m_server.origin(); }
    // `endpoint` is the path below /api/v1, e.g. "/desktop/me".
    void answer(const std::string& endpoint, int status, std::string body);
    // Answers `endpoint` with a redirect (3xx `status`) to `location`.
    void redirect(const std::string& endpoint, int status, std::string location);
    [[nodiscard]] std::vector<SeenRequest> requests(const std::string& endpoint);

private:
    struct Answer {
        int status = 200;
        std::string body = "{}";
        std::optional<std::string> location;
    };
    // Declared before the server so that they outlive its threads.
    std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    std::map<std::string, std::vector<SeenRequest>> m_requests;
    LoopbackServer m_server;
};

}  // namespace voxtane::test_support
