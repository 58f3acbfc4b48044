#include "routes.hpp"

#include <algorithm>
#include <cctype>
#include <thread>

#include "approval_page.hpp"

namespace stand_in {

namespace {

constexpr const char* api_prefix = "/api/v1";

void answer_json(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void answer_error(httplib::Response& response, int status, const std::string& message) {
    // Every error body has the shape {"error":{"message":...}}, and a forced status with a message
    // from /control/fail uses the same shape.
    answer_json(response, status, Json{{"error", Json{{"message", message}}}});
}

// Each byte goes through unsigned char, because passing a negative char to std::tolower is
// undefined; /control/last-request uses this to report header names in one case.
std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<Json> json_body(const httplib::Request& request) {
    // The third argument turns off exceptions, so malformed or empty text gives a discarded value.
    // That value becomes nullopt, and callers either answer 400 or fall back to an empty object.
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) return std::nullopt;
    return body;
}

// A missing member, a non-string member or a non-object all give "". Callers then treat them like
// an empty string: a missing userCode, for example, makes decide pick the newest pending code.
std::string string_member(const Json& object, const char* name) {
    if (!object.is_object() || !object.contains(name) || !object.at(name).is_string()) return "";
    return object.at(name).get<std::string>();
}

std::optional<std::string> bearer_token(const httplib::Request& request) {
    const std::string value = request.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    // The exact, case-sensitive "Bearer " prefix is required, with at least one character after
    // it, so "Bearer " alone gives nullopt. A returned token is therefore never empty, which keeps
    // revoke from treating it as revoke-all.
    if (value.size() <= scheme.size() || value.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    return value.substr(scheme.size());
}

}  // namespace

Routes::Routes(httplib::Server& server, StandInState& state, std::string origin)
    : m_server(server), m_state(state), m_origin(std::move(origin)) {}

void Routes::add_all() {
    answer_only_own_host();
    add_api();
    add_pages();
    add_controls();
}

// Listening on loopback is not enough: a web page in the user's browser can
// point a name of its own at 127.0.0.1 (DNS rebinding) and then read
// /control/*, with live device codes and tokens, as its own origin. Such a
// request names the page's host, so only the exact host and port this server
// is reached at are answered.
void Routes::answer_only_own_host() {
    const std::string own_host = m_origin.substr(m_origin.find("://") + 3);
    m_server.set_pre_routing_handler([own_host](const httplib::Request& request, httplib::Response& response) {
        // Exactly one Host header is required, so a request carrying a second Host with another
        // name is refused as well. Unhandled lets normal routing go on.
        if (request.get_header_value_count("Host") == 1 && request.get_header_value("Host") == own_host)
            return httplib::Server::HandlerResponse::Unhandled;
        // The answer is 421 in the API's error shape, and Handled stops routing so no handler
        // runs.
        answer_error(response, 421, "This server answers only requests to " + own_host);
        return httplib::Server::HandlerResponse::Handled;
    });
}

void Routes::add_api() {
    api("POST", "/desktop/link/start", [this](const httplib::Request& request, httplib::Response& response) {
        auto body = json_body(request);
        // deviceName must be a non-empty string; locale is optional and becomes "" when absent or
        // not a string.
        if (!body || !body->is_object()) return answer_error(response, 400, "Body is not a JSON object");
        const std::string device_name = string_member(*body, "deviceName");
        if (device_name.empty()) return answer_error(response, 422, "deviceName is required");
        LinkCode code = m_state.start_link(device_name, string_member(*body, "locale"));
        Json answer = Json::object();
        answer["deviceCode"] = code.device_code;
        answer["userCode"] = code.user_code;
        // The user code goes into the query so /link opens straight on the approval page. Its
        // characters are letters, digits and a dash, which need no URL escaping.
        answer["verificationUrl"] = m_origin + "/link?code=" + code.user_code;
        // expiresIn and interval repeat the settings; the state enforces the expiry but never the
        // polling interval.
        answer["expiresIn"] = m_state.settings().expires_in_seconds;
        answer["interval"] = m_state.settings().interval_seconds;
        answer_json(response, 200, answer);
    });
    api("POST", "/desktop/link/poll", [this](const httplib::Request& request, httplib::Response& response) {
        auto body = json_body(request);
        if (!body) return answer_error(response, 400, "Body is not JSON");
        // A missing or non-string deviceCode becomes "". That gives 404, because no code is empty,
        // unless a test has queued a next poll answer, which is returned whatever the code.
        auto answer = m_state.poll(string_member(*body, "deviceCode"));
        if (!answer) return answer_error(response, 404, "Unknown device code");
        answer_json(response, 200, *answer);
    });
    api("GET", "/desktop/me", [this](const httplib::Request& request, httplib::Response& response) {
        auto account = authorised(request, response);
        if (!account) return;
        Json answer = Json::object();
        answer["displayName"] = account->display_name;
        // The member is null, not absent, when the account has no avatar, matching the user object
        // in the poll answer.
        answer["avatarUrl"] = account->avatar_url ? Json(*account->avatar_url) : Json(nullptr);
        answer_json(response, 200, answer);
    });
    api("PUT", "/desktop/pc-profile", [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        auto body = json_body(request);
        if (!body || !body->is_object()) return answer_error(response, 400, "Body is not a JSON object");
        // The raw body text is stored rather than the parsed JSON, so /control/last-profile
        // returns exactly what the client sent. Recognition is computed from the parsed object.
        m_state.keep_profile(request.body);
        answer_json(response, 200, m_state.recognition_of(*body));
    });
    api("DELETE", "/desktop/token", [this](const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request, response)) return;
        // authorised has already answered 401 unless a Bearer token names a live account, so the
        // optional holds a value here. Being non-empty, the token revokes only itself; the answer
        // is 204 with no body.
        m_state.revoke(*bearer_token(request));
        response.status = 204;
    });
}

void Routes::add_pages() {
    m_server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(message_page("Voxtane (stand-in)",
                                          "A local stand-in for the site. Open /link "
                                          "to approve a code."),
                             "text/html; charset=utf-8");
    });
    m_server.Get("/link", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string user_code = request.get_param_value("code");
        // Without a code parameter the visitor gets a form to type one.
        if (user_code.empty()) return response.set_content(code_entry_page(), "text/html; charset=utf-8");
        auto code = m_state.find_by_user_code(user_code);
        // Expiry is checked before the unknown case, so an expired pending code gets 410 rather
        // than 404. A code that is already decided gets 404 whether or not its time has passed.
        if (code && code->verdict == Verdict::pending && Clock::now() >= code->expires_at) {
            response.status = 410;
            return response.set_content(message_page("Code expired", "This code expired. Start again in the app."),
                                        "text/html; charset=utf-8");
        }
        if (!code || code->verdict != Verdict::pending) {
            response.status = 404;
            return response.set_content(message_page("Unknown code", "This code is unknown or already used."),
                                        "text/html; charset=utf-8");
        }
        // The page names the default account, the same account that /link/approve stores for the
        // device.
        response.set_content(approval_page(*code, default_account().display_name), "text/html; charset=utf-8");
    });
    auto decide = [this](Verdict verdict) {
        return [this, verdict](const httplib::Request& request, httplib::Response& response) {
            const std::string user_code = request.get_param_value("code");
            // An empty code is refused here, unlike /control/approve, where it means the newest
            // pending code. A form sent without a code therefore never decides another device's
            // code.
            const bool decided = !user_code.empty() && m_state.decide(user_code, verdict, default_account());
            if (!decided) response.status = 404;
            const bool approved = verdict == Verdict::approved;
            // There are three outcomes: 404 with the unknown page when decide found no pending,
            // unexpired code; otherwise a linked page or a refused page, chosen by the verdict.
            response.set_content(!decided
                                     ? message_page("Unknown code", "This code is unknown, expired or already used.")
                                 : approved ? message_page("Device linked", "You can go back to Voxtane PC Check.")
                                            : message_page("Link refused", "The device was not linked."),
                                 "text/html; charset=utf-8");
        };
    };
    m_server.Post("/link/approve", decide(Verdict::approved));
    m_server.Post("/link/deny", decide(Verdict::denied));
    m_server.Get("/avatar.svg", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 64\">"
            "<circle cx=\"32\" cy=\"32\" r=\"32\" fill=\"#6a5acd\"/></svg>",
            "image/svg+xml");
    });
    // Matches one segment of word characters before /discover, e.g. /en/discover.
    m_server.Get(R"(/(\w+)/discover)", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(message_page("Discover", "The game catalogue lives on the real site."),
                             "text/html; charset=utf-8");
    });
}

void Routes::add_controls() {
    auto verdict_control = [this](Verdict verdict) {
        return [this, verdict](const httplib::Request& request, httplib::Response& response) {
            // An absent or invalid body counts as {}, which decides the newest pending code for
            // the default account.
            Json body = json_body(request).value_or(Json::object());
            std::optional<AccountInfo> account = default_account();
            // Each member is applied only when present. A non-string displayName becomes "", and
            // an avatarUrl that is null or not a string removes the avatar, so /desktop/me then
            // reports null.
            if (body.is_object() && body.contains("displayName"))
                account->display_name = string_member(body, "displayName");
            if (body.is_object() && body.contains("avatarUrl"))
                account->avatar_url = body.at("avatarUrl").is_string()
                                          ? std::optional(body.at("avatarUrl").get<std::string>())
                                          : std::nullopt;
            // decide keeps the account only for approvals; for a denial it is dropped.
            if (!m_state.decide(string_member(body, "userCode"), verdict, account))
                return answer_error(response, 404, "No such pending code");
            answer_json(response, 200, Json{{"ok", true}});
        };
    };
    m_server.Post("/control/approve", verdict_control(Verdict::approved));
    m_server.Post("/control/deny", verdict_control(Verdict::denied));
    m_server.Post("/control/next-poll", [this](const httplib::Request& request, httplib::Response& response) {
        auto body = json_body(request);
        if (!body) return answer_error(response, 400, "Body is not JSON");
        // Any JSON value is accepted and handed out unchanged, once, as the answer to the next
        // poll of any device code.
        m_state.set_next_poll_answer(*body);
        answer_json(response, 200, Json{{"ok", true}});
    });
    m_server.Post("/control/revoke", [this](const httplib::Request& request, httplib::Response& response) {
        Json body = json_body(request).value_or(Json::object());
        // A missing token member becomes "", which revokes every live token; the answer is the
        // number revoked.
        answer_json(response, 200, Json{{"revoked", m_state.revoke(string_member(body, "token"))}});
    });
    m_server.Post("/control/fail", [this](const httplib::Request& request, httplib::Response& response) {
        auto body = json_body(request);
        // status must be an integer, while endpoint is checked in set_override. A message is
        // optional, and only a string is used.
        if (!body || !body->is_object() || !body->contains("status") || !body->at("status").is_number_integer())
            return answer_error(response, 400, "Needs endpoint and status");
        Override wish;
        wish.status = body->at("status").get<int>();
        if (body->contains("message") && body->at("message").is_string())
            wish.message = body->at("message").get<std::string>();
        // This replaces any earlier override for the endpoint, so a fail set after a stall cancels
        // the stall, and the other way round.
        set_override(*body, wish, response);
    });
    m_server.Post("/control/stall", [this](const httplib::Request& request, httplib::Response& response) {
        auto body = json_body(request);
        // ms must be a non-negative integer.
        if (!body || !body->is_object() || !body->contains("ms") || !body->at("ms").is_number_unsigned())
            return answer_error(response, 400, "Needs endpoint and ms");
        Override wish;
        wish.stall = std::chrono::milliseconds(body->at("ms").get<std::uint64_t>());
        set_override(*body, wish, response);
    });
    m_server.Post("/control/recognition", [this](const httplib::Request& request, httplib::Response& response) {
        Json body = json_body(request).value_or(Json::object());
        // A flag is taken only when present as a boolean; otherwise it returns to name-based
        // recognition. For example, {"gpu":false} forces gpuRecognized to false and puts cpu back
        // to automatic.
        auto flag = [&](const char* name) -> std::optional<bool> {
            if (!body.is_object() || !body.contains(name) || !body.at(name).is_boolean()) return std::nullopt;
            return body.at(name).get<bool>();
        };
        m_state.set_recognition(flag("gpu"), flag("cpu"));
        answer_json(response, 200, Json{{"ok", true}});
    });
    m_server.Get("/control/last-profile", [this](const httplib::Request&, httplib::Response& response) {
        auto profile = m_state.last_profile();
        if (!profile) return answer_error(response, 404, "No profile received yet");
        // Sent as stored, without parsing.
        response.set_content(*profile, "application/json");
    });
    m_server.Get("/control/last-request", [this](const httplib::Request& request, httplib::Response& response) {
        // An absent endpoint parameter is "", the key under which the state keeps the most recent
        // API request of any endpoint.
        auto seen = m_state.last_request(request.get_param_value("endpoint"));
        if (!seen) return answer_error(response, 404, "No such request received yet");
        Json headers = Json::object();
        // Names are lowercased so tests need not know the client's casing; if two headers lower to
        // the same name, the later one wins.
        for (const auto& [name, value] : seen->headers) headers[lower(name)] = value;
        Json answer = Json::object();
        answer["method"] = seen->method;
        answer["path"] = seen->path;
        answer["headers"] = headers;
        answer["body"] = seen->body;
        answer_json(response, 200, answer);
    });
    m_server.Get("/control/state", [this](const httplib::Request&, httplib::Response& response) {
        answer_json(response, 200, m_state.describe());
    });
    m_server.Post("/control/reset", [this](const httplib::Request&, httplib::Response& response) {
        // Settings are kept; codes, tokens, recorded requests and test wishes are cleared.
        m_state.reset();
        answer_json(response, 200, Json{{"ok", true}});
    });
}

// Every API request is recorded first, then a test's override for its
// endpoint (a stall, a forced status) applies, then the normal answer.
void Routes::api(const std::string& method, const std::string& endpoint, Handler handler) {
    // The endpoint key is the path without /api/v1, e.g. "/desktop/me", the same key that
    // /control/fail and /control/stall take.
    auto wrapped = [this, endpoint, handler](const httplib::Request& request, httplib::Response& response) {
        SeenRequest seen{request.method, request.path, {}, request.body};
        // httplib puts the peer and local addresses into the header list. They are left out so
        // that only headers the client sent are recorded.
        for (const auto& [name, value] : request.headers)
            if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
                seen.headers.emplace_back(name, value);
        m_state.remember(endpoint, std::move(seen));
        // take_override removes the wish, so it applies to one request only.
        Override wish = m_state.take_override(endpoint);
        // The sleep blocks this handler's worker thread; after it comes either the forced status
        // or the normal answer.
        if (wish.stall.count() > 0) std::this_thread::sleep_for(wish.stall);
        if (wish.status != 0) {
            response.status = wish.status;
            // Without a message a forced status goes out with an empty body; with one it carries
            // the usual error JSON.
            if (wish.message) answer_error(response, wish.status, *wish.message);
            return;
        }
        handler(request, response);
    };
    const std::string path = std::string(api_prefix) + endpoint;
    // Any method other than GET, POST or PUT is registered as DELETE.
    if (method == "GET")
        m_server.Get(path, wrapped);
    else if (method == "POST")
        m_server.Post(path, wrapped);
    else if (method == "PUT")
        m_server.Put(path, wrapped);
    else
        m_server.Delete(path, wrapped);
}

std::optional<AccountInfo> Routes::authorised(const httplib::Request& request, httplib::Response& response) {
    auto token = bearer_token(request);
    // A missing or malformed header and an unknown or revoked token all end in 401.
    auto account = token ? m_state.account_of_token(*token) : std::nullopt;
    if (!account) answer_error(response, 401, "Invalid device token");
    return account;
}

void Routes::set_override(const Json& body, Override wish, httplib::Response& response) {
    const std::string endpoint = string_member(body, "endpoint");
    // The endpoint must start with '/', as the API keys do. No prefix is added, so
    // "/api/v1/desktop/me" would never match a request.
    if (endpoint.empty() || endpoint.front() != '/') return answer_error(response, 400, "Needs endpoint");
    m_state.set_override(endpoint, wish);
    answer_json(response, 200, Json{{"ok", true}});
}

AccountInfo Routes::default_account() const {
    AccountInfo account;
    account.display_name = m_state.settings().display_name;
    // The avatar points at /avatar.svg on this server, so loading it stays local.
    account.avatar_url = m_origin + "/avatar.svg";
    return account;
}

}  // namespace stand_in
