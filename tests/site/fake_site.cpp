/*
 * Implements FakeSite: the constructor registers one handler for GET, POST, PUT and DELETE on
 * every path under /api/v1 and starts the loopback server. The handler logs each request and
 * replies from the answer table. answer and redirect write that table and requests copies the log,
 * all under m_mutex, since the handler runs on the server's threads.
 */
#include "fake_site.hpp"

namespace voxtane::test_support {

FakeSite::FakeSite() {
    auto serve = [this](const httplib::Request& request, httplib::Response& response) {
        // Strips the 7-character "/api/v1", so "/api/v1/desktop/me" is logged and answered as
        // "/desktop/me".
        const std::string endpoint = request.path.substr(std::string("/api/v1").size());
        std::scoped_lock hold(m_mutex);
        SeenRequest seen{request.method, request.body, std::nullopt};
        // Left unset when the header is absent, so a test can tell a missing header from an empty
        // one.
        if (request.has_header("Authorization")) seen.authorization = request.get_header_value("Authorization");
        m_requests[endpoint].push_back(seen);
        // operator[] inserts a default Answer for an endpoint no test primed, giving 200 with
        // "{}".
        const Answer& answer = m_answers[endpoint];
        if (answer.location) {
            response.set_redirect(*answer.location, answer.status);
            return;
        }
        response.status = answer.status;
        // An empty body sends no content and no content type, as with the 204 answers.
        if (!answer.body.empty()) response.set_content(answer.body, "application/json");
    };
    const std::string any = "/api/v1/.*";
    m_server.routes().Get(any, serve).Post(any, serve).Put(any, serve).Delete(any, serve);
    m_server.start();
}

void FakeSite::answer(const std::string& endpoint, int status, std::string body) {
    std::scoped_lock hold(m_mutex);
    m_answers[endpoint] = Answer{status, std::move(body), std::nullopt};
}

void FakeSite::redirect(const std::string& endpoint, int status, std::string location) {
    std::scoped_lock hold(m_mutex);
    m_answers[endpoint] = Answer{status, "", std::move(location)};
}

std::vector<SeenRequest> FakeSite::requests(const std::string& endpoint) {
    std::scoped_lock hold(m_mutex);
    // Returns a copy taken under the lock; an endpoint never requested gets an empty list
    // inserted.
    return m_requests[endpoint];
}

}  // namespace voxtane::test_support
