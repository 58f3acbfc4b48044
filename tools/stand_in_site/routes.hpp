#pragma once
// The stand-in site's routes: the desktop API under /api/v1, the approval
// pages a person opens in the browser, and /control/* for tests.

#include <httplib.h>

#include <functional>
#include <optional>
#include <string>

#include "stand_in_state.hpp"

namespace stand_in {

class Routes {
public:
    // `origin` is where the server answers, e.g. "http://127.0.0.1:8788".
    Routes(httplib::Server& server, StandInState& state, std::string origin);
    Routes(const Routes&) = delete;
    Routes& operator=(const Routes&) = delete;

    // The handlers keep a pointer to this object: it must outlive the server's serving.
    // Requests whose Host is not the origin's own host and port are refused.
    void add_all();

private:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    void answer_only_own_host();
    void add_api();
    void add_pages();
    void add_controls();
    void api(const std::string& method, const std::string& endpoint, Handler handler);
    std::optional<AccountInfo> authorised(const httplib::Request& request, httplib::Response& response);
    void set_override(const Json& body, Override wish, httplib::Response& response);
    [[nodiscard]] AccountInfo default_account() const;

    httplib::Server& m_server;
    StandInState& m_state;
    std::string m_origin;
};

}  // namespace stand_in
