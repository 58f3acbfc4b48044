#include "site/site_request.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "common/app_identity.hpp"
#include "support/env_guard.hpp"
#include "support/loopback_server.hpp"
#include "support/result_printer.hpp"

namespace voxtane {
namespace {

using test_support::EnvGuard;
using test_support::LoopbackServer;

constexpr const char* token = "tok-3f9a-secret";

// Serves a table's cases one at a time at one address of the site, with the
// program pointed at it: `answer` writes the response for the current case.
template <class Case>
class CaseSite {
public:
    CaseSite(std::string path, std::function<void(const Case&, httplib::Response&)> answer) : m_path(std::move(path)) {
        m_server.routes().Get("/api/v1" + m_path,
                              [this, answer = std::move(answer)](const httplib::Request&, httplib::Response& response) {
                                  std::scoped_lock hold(m_mutex);
                                  answer(*m_current, response);
                              });
        m_server.start();
        test_support::bypass_proxies(m_env);
        m_env.set("VOXTANE_SITE_URL", m_server.origin());
    }
    // The program's GET of the address while the site answers `c`, with the token if the case says so.
    Result<Json> ask(const Case& c) {
        {
            std::scoped_lock hold(m_mutex);
            m_current = &c;
        }
        return site_request(Method::get, m_path, c.with_token ? std::optional<std::string>(token) : std::nullopt,
                            std::nullopt);
    }

private:
    // Declared before the server so that they outlive its threads.
    std::mutex m_mutex;
    const Case* m_current = nullptr;
    std::string m_path;
    LoopbackServer m_server;
    EnvGuard m_env;
};

// What the server saw of one request.
struct Seen {
    std::string method, path, body;
    std::multimap<std::string, std::string> headers;
    bool has(const std::string& name) const { return headers.contains(name); }
    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? "" : found->second;
    }
};

class Recorder {
public:
    void record(const httplib::Request& request) {
        std::scoped_lock hold(m_mutex);
        Seen seen{request.method, request.path, request.body, {}};
        for (const auto& [name, value] : request.headers) seen.headers.emplace(name, value);
        m_last = seen;
    }
    Seen last() {
        std::scoped_lock hold(m_mutex);
        return m_last;
    }

private:
    std::mutex m_mutex;
    Seen m_last;
};

TEST(SiteRequest, SendsTheHeadersOfItsKindOfRequestToTheBaseUrlWithoutDoubledSlashes) {
    Recorder recorder;
    LoopbackServer server;
    auto record = [&](const httplib::Request& request, httplib::Response& response) {
        recorder.record(request);
        response.set_content("{}", "application/json");
    };
    server.routes().Get(".*", record).Post(".*", record).Put(".*", record).Delete(".*", record);
    server.start();
    EnvGuard env;
    test_support::bypass_proxies(env);
    env.set("VOXTANE_SITE_URL", server.origin() + "///");

    struct {
        const char* name;
        Method method;
        std::optional<std::string> token;
        std::optional<Json> body;
        const char* expected_method;
    } cases[] = {
        {"get with token", Method::get, token, std::nullopt, "GET"},
        {"post with body", Method::post, std::nullopt, Json{{"deviceCode", "dc 1"}}, "POST"},
        {"post without body", Method::post, std::nullopt, std::nullopt, "POST"},
        {"put with token and body", Method::put, token, Json{{"b", 2}, {"a", 1}}, "PUT"},
        {"delete with token", Method::del, token, std::nullopt, "DELETE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = site_request(c.method, "/desktop/me", c.token, c.body);
        ASSERT_TRUE(answer.has_value()) << answer.error().message;
        EXPECT_EQ(*answer, Json::object());

        Seen seen = recorder.last();
        EXPECT_EQ(seen.method, c.expected_method);
        EXPECT_EQ(seen.path, "/api/v1/desktop/me");
        EXPECT_EQ(seen.header("User-Agent"), "VoxtanePCCheck/" + std::string(app_version));
        EXPECT_EQ(seen.header("Accept"), "*/*");
        EXPECT_EQ(seen.has("Authorization"), c.token.has_value());
        if (c.token) {
            EXPECT_EQ(seen.header("Authorization"), std::string("Bearer ") + token);
        }
        EXPECT_EQ(seen.has("Content-Type"), c.body.has_value());
        if (c.body) {
            EXPECT_EQ(seen.header("Content-Type"), "application/json");
            EXPECT_EQ(seen.body, c.body->dump());  // compact, members in the order given
        } else {
            EXPECT_EQ(seen.body, "");
        }
    }
}

TEST(SiteRequest, MapsEachAnswerToItsValueOrError) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        bool with_token;
        Result<Json> expected;
    };
    const Case cases[] = {
        {"200 object", 200, R"({"a":[1,2]})", true, Json{{"a", {1, 2}}}},
        {"200 not json", 200, "<html>", false, Json(nullptr)},
        {"204 empty", 204, "", true, Json(nullptr)},
        {"401 with token", 401, R"({"error":{"message":"gone"}})", true,
         fail(ErrorCode::revoked, "Device token revoked")},
        {"401 without token", 401, "", false, fail(ErrorCode::server, "HTTP 401 Unauthorized: Server error")},
        {"404 no body", 404, "", true, fail(ErrorCode::server, "HTTP 404 Not Found: Server error")},
        {"500 with message", 500, R"({"error":{"message":"db down"}})", false,
         fail(ErrorCode::server, "HTTP 500 Internal Server Error: db down")},
        {"422 numeric message", 422, R"({"error":{"message":42}})", true,
         fail(ErrorCode::server, "HTTP 422 Unprocessable Entity: Server error")},
        {"400 error not an object", 400, R"({"error":"bad"})", false,
         fail(ErrorCode::server, "HTTP 400 Bad Request: Server error")},
        {"unknown status code", 599, R"({"error":{"message":"odd"}})", false,
         fail(ErrorCode::server, "HTTP 599 <unknown status code>: odd")},
        // 60 KB, under the cap, and deep enough to overflow a worker's stack
        // wherever a copy of it recursed.
        {"200 nested 30,000 deep", 200, std::string(30000, '[') + std::string(30000, ']'), true, Json(nullptr)},
        {"500 with its message nested 30,000 deep", 500,
         R"({"error":{"message":"db down","detail":)" + std::string(30000, '[') + std::string(30000, ']') + "}}", false,
         fail(ErrorCode::server, "HTTP 500 Internal Server Error: Server error")},
        {"200 member twice", 200, R"({"a":1,"a":2})", true, Json(nullptr)},
    };

    CaseSite<Case> site("/case", [](const Case& c, httplib::Response& response) {
        response.status = c.status;
        if (!c.body.empty()) response.set_content(c.body, "application/json");
    });

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = site.ask(c);
        EXPECT_EQ(answer, c.expected);
        if (!answer) {
            EXPECT_EQ(answer.error().message.find(token), std::string::npos);
        }
    }
}

TEST(SiteRequest, RefusesAnAnswerBodyLargerThanTheCap) {
    // A JSON string of exactly `size` bytes.
    auto json_text_of_size = [](std::size_t size) { return "\"" + std::string(size - 2, 'a') + "\""; };
    constexpr std::size_t streamed_bytes = 64 * 1024 * 1024;
    const Result<Json> too_large = fail(ErrorCode::server, "The site's answer is larger than 64 KiB");
    enum class Sent { whole, streamed };
    struct Case {
        const char* name;
        int status;
        Sent sent;
        std::string body;  // for Sent::whole
        bool with_token;
        Result<Json> expected;
    };
    const Case cases[] = {
        {"exactly the cap", 200, Sent::whole, json_text_of_size(max_site_answer_bytes), true,
         Json(std::string(max_site_answer_bytes - 2, 'a'))},
        {"one byte over, length announced", 200, Sent::whole, json_text_of_size(max_site_answer_bytes + 1), true,
         too_large},
        // No length given: only counting what arrives can stop it.
        {"streamed without end", 200, Sent::streamed, "", true, too_large},
        {"error answer streamed without end", 500, Sent::streamed, "", false, too_large},
        // The status alone says the token is gone; the body is not needed for that.
        {"401 with token streamed without end", 401, Sent::streamed, "", true,
         fail(ErrorCode::revoked, "Device token revoked")},
    };

    CaseSite<Case> site("/desktop/me", [](const Case& c, httplib::Response& response) {
        response.status = c.status;
        if (c.sent == Sent::whole) {
            response.set_content(c.body, "application/json");
            return;
        }
        response.set_chunked_content_provider("application/json", [](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= streamed_bytes) {
                sink.done();
                return true;
            }
            const std::string chunk(64 * 1024, ' ');
            return sink.write(chunk.data(), chunk.size());
        });
    });

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(site.ask(c), c.expected);
    }
}

TEST(SiteRequest, FailsWithNetworkWhenNoAnswerArrives) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> reached{0};
    LoopbackServer server;
    server.routes().Get("/api/v1/stall", [&](const httplib::Request&, httplib::Response& response) {
        std::unique_lock hold(mutex);
        released.wait_for(hold, std::chrono::seconds(10), [&] { return release; });
        response.set_content("{}", "application/json");
    });
    server.routes().Get("/api/v1/loop", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/api/v1/loop");
    });
    // Answers whatever reaches it, so an address that should have been refused shows up as a success.
    server.routes().Get("/api/v1/desktop/me", [&](const httplib::Request&, httplib::Response& response) {
        ++reached;
        response.set_content("{}", "application/json");
    });
    server.start();
    const std::string host_and_port = "127.0.0.1:" + std::to_string(server.port());
    EnvGuard env;
    test_support::bypass_proxies(env);

    struct {
        const char* name;
        std::string base;
        const char* path;
    } cases[] = {
        {"stalls past the limit", server.origin(), "/stall"},
        {"endless redirects", server.origin(), "/loop"},
        {"nothing listening", "http://127.0.0.1:1", "/desktop/me"},
        {"scheme not http", "file://127.0.0.1/tmp", "/desktop/me"},
        {"not an address", "::not a url::", "/desktop/me"},
        // Without a scheme the token would travel in clear over a guessed http.
        {"no scheme, loopback address", host_and_port, "/desktop/me"},
        {"no scheme, host name", "localhost:" + std::to_string(server.port()), "/desktop/me"},
        {"scheme-relative", "//" + host_and_port, "/desktop/me"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.set("VOXTANE_SITE_URL", c.base);
        auto answer = site_request(Method::get, c.path, token, std::nullopt, std::chrono::seconds(1));
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().code, ErrorCode::network);
        EXPECT_FALSE(answer.error().message.empty());
        EXPECT_EQ(answer.error().message.find(token), std::string::npos);
    }
    EXPECT_EQ(reached, 0);
    {
        std::scoped_lock hold(mutex);
        release = true;
    }
    released.notify_all();
}

TEST(SiteRequest, NeverSendsATokenABearerHeaderCannotCarry) {
    std::mutex mutex;
    int reached = 0;
    LoopbackServer server;
    server.routes().Get(".*", [&](const httplib::Request&, httplib::Response& response) {
        std::scoped_lock hold(mutex);
        ++reached;
        response.set_content("{}", "application/json");
    });
    server.start();
    EnvGuard env;
    test_support::bypass_proxies(env);
    env.set("VOXTANE_SITE_URL", server.origin());

    for (std::string unusable : {"tok\r\nX-Injected: 1", "tok en", "", "tok=en"}) {
        SCOPED_TRACE(::testing::PrintToString(unusable));
        auto answer = site_request(Method::get, "/desktop/me", unusable, std::nullopt);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().code, ErrorCode::network);
    }
    std::scoped_lock hold(mutex);
    EXPECT_EQ(reached, 0);
}

TEST(SiteRequest, RefusesARedirectOffTheSiteAsTheSitesFault) {
    std::atomic<int> reached{0};
    LoopbackServer server;
    std::string location;
    server.routes().Get("/api/v1/away", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(location, 307);
    });
    server.routes().Get("/api/v1/desktop/me", [&](const httplib::Request&, httplib::Response& response) {
        ++reached;
        response.set_content("{}", "application/json");
    });
    server.start();
    EnvGuard env;
    test_support::bypass_proxies(env);
    env.set("VOXTANE_SITE_URL", server.origin());
    const std::string port = std::to_string(server.port());

    for (std::string away : std::initializer_list<std::string>{
             "file:///etc/passwd", "https://127.0.0.1:" + port + "/api/v1/desktop/me",
             "http://127.0.0.1:1/api/v1/desktop/me", "http://localhost:" + port + "/api/v1/desktop/me",
             "ftp://127.0.0.1:" + port + "/"}) {
        SCOPED_TRACE(away);
        location = away;
        auto answer = site_request(Method::get, "/away", token, std::nullopt, std::chrono::seconds(2));
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().code, ErrorCode::server) << answer.error().message;
    }
    EXPECT_EQ(reached, 0);
}

TEST(SiteRequest, FollowsRedirectsWithinTheSite) {
    LoopbackServer server;
    server.routes().Get("/api/v1/old", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/api/v1/new");
    });
    server.routes().Get("/api/v1/new", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"moved":true})", "application/json");
    });
    server.start();
    EnvGuard env;
    test_support::bypass_proxies(env);
    env.set("VOXTANE_SITE_URL", server.origin());

    Result<Json> expected = Json{{"moved", true}};
    EXPECT_EQ(site_request(Method::get, "/old", std::nullopt, std::nullopt), expected);
}

}  // namespace
}  // namespace voxtane
