#include "site/site_request.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/curl_handles.hpp"
#include "common/strict_json.hpp"
#include "desktop/desktop_proxy.hpp"
#include "site/http_status.hpp"
#include "site/site_links.hpp"
#include "storage/token_store.hpp"

namespace voxtane {

namespace {

constexpr long max_redirects = 10;

// The answer's body as it arrives, refused once it outgrows the cap: the site's
// answers are a few kilobytes, and one that never ends must not fill memory
// until the time limit.
struct AnswerBody {
    std::string bytes;
    bool too_large = false;
};

size_t append_within_cap(char* data, size_t size, size_t count, void* target) {
    auto& body = *static_cast<AnswerBody*>(target);
    const size_t length = size * count;
    if (length > max_site_answer_bytes - body.bytes.size()) {
        body.too_large = true;
        // Ends the transfer; what was read goes with the request's own memory.
        return CURL_WRITEFUNC_ERROR;
    }
    body.bytes.append(data, length);
    return length;
}

// Notes whether the latest answer's header block reached the blank line that
// ends it (redirects and interim answers each bring a block of their own).
// curl takes a connection that closes in the middle of the headers as a whole
// answer with whatever status it had read; such an answer is not one.
size_t note_header_line(char* data, size_t size, size_t count, void* target) {
    std::string_view line(data, size * count);
    auto* headers_ended = static_cast<bool*>(target);
    if (line.starts_with("HTTP/"))
        *headers_ended = false;
    else if (line == "\r\n" || line == "\n")
        *headers_ended = true;
    return size * count;
}

const char* method_name(Method method) {
    switch (method) {
        case Method::get: return "GET";
        case Method::post: return "POST";
        case Method::put: return "PUT";
        case Method::del: return "DELETE";
    }
    return "GET";
}

// Appends one header line; a failed allocation leaves the list as it was.
void add_header(CurlHeaders& headers, const std::string& line) {
    if (auto* grown = curl_slist_append(headers.get(), line.c_str())) {
        headers.release();
        headers.reset(grown);
    }
}

Json parse_answer(const std::string& body) {
    // An empty or non-JSON answer is not a failure of the request; callers read
    // the members they need and fall back to their defaults. Neither is one
    // nested too deep to take, or with a member written twice.
    auto parsed = parse_json_strict(body);
    if (!parsed) return Json(nullptr);
    return std::move(*parsed);
}

// Parses the request's address as written. Left to itself curl guesses http
// for an address without a scheme ("voxtane.com", "127.0.0.1:8080"), which
// would send the device token in clear; here such an address, like any scheme
// but http and https, fails before a connection is made.
Result<CurlUrl> parse_site_address(const std::string& url) {
    CurlUrl parsed(curl_url());
    if (!parsed) return fail(ErrorCode::network, "could not parse the site address");
    if (CURLUcode refused = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); refused != CURLUE_OK)
        return fail(ErrorCode::network,
                    std::string("The site address is not a full http or https address: ") + curl_url_strerror(refused));
    auto scheme = curl_url_part(parsed.get(), CURLUPART_SCHEME);
    if (!scheme) return fail(ErrorCode::network, "The site address has no scheme");
    const std::string& name = *scheme;
    if (!curl_strequal(name.c_str(), "http") && !curl_strequal(name.c_str(), "https"))
        return fail(ErrorCode::network, "The site address must begin with http:// or https://, not " + name + ":");
    return parsed;
}

// Scheme, host and port, the port written out even where the scheme implies it.
std::optional<std::string> origin_of(CURLU* url) {
    auto scheme = curl_url_part(url, CURLUPART_SCHEME);
    auto host = curl_url_part(url, CURLUPART_HOST);
    auto port = curl_url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    std::string origin = *scheme + "://" + *host + ":" + *port;
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return origin;
}

// 307 and 308 promise the same method and body at the new address. After a
// 301, 302 or 303 clients turn a POST into a bodiless GET while curl keeps a
// PUT or a DELETE as it was: either way the answer would be to some other
// request than the one the caller sent, and its 2xx would claim a profile
// stored or a token revoked that never was. A GET is the same GET after any.
bool redirect_keeps_request(long status, Method method) {
    if (status == 307 || status == 308) return true;
    return method == Method::get && (status == 301 || status == 302 || status == 303);
}

// The address a redirect leads to, when it may be followed: the site's API
// answers for its own origin only. Anywhere else the request, its body and its
// method would be the site's to aim at another server (a local daemon's API
// takes a PUT or a DELETE from anyone who can reach it), and that server's
// 2xx would be taken for the site's.
Result<CurlUrl> redirect_target(CURL* curl, CURLU* current, long status, Method method) {
    char* location = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
        return fail(ErrorCode::server, "HTTP " + std::to_string(status) + " " + std::string(reason_phrase(status)) +
                                           " without an address to go to");
    CurlUrl next(curl_url());
    if (!next || curl_url_set(next.get(), CURLUPART_URL, location, 0) != CURLUE_OK)
        return fail(ErrorCode::server, "The site redirected to an address that cannot be read");
    auto from = origin_of(current);
    auto to = origin_of(next.get());
    if (!from || !to || *from != *to) return fail(ErrorCode::server, "The site redirected to another server");
    if (!redirect_keeps_request(status, method))
        return fail(ErrorCode::server, "The site redirected a " + std::string(method_name(method)) + " with HTTP " +
                                           std::to_string(status) + ", which would change the request");
    return next;
}

// A proxy that wants a password answers 407, to a plain request or to the
// CONNECT that opens a tunnel for https.
bool proxy_wants_password(CURL* curl, long status) {
    long connect_status = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connect_status);
    return status == 407 || connect_status == 407;
}

std::string error_detail(const Json& answer) {
    if (answer.is_object()) {
        auto error = answer.find("error");
        if (error != answer.end() && error->is_object()) {
            auto message = error->find("message");
            if (message != error->end() && message->is_string()) return message->get<std::string>();
        }
    }
    return "Server error";
}

}  // namespace

Result<Json> site_request(Method method, const std::string& path, const std::optional<std::string>& token,
                          const std::optional<Json>& body, std::chrono::milliseconds time_limit) {
    // Its characters would go into the header line as they are.
    if (token && !is_valid_device_token(*token))
        return fail(ErrorCode::network, "The device token holds characters a bearer token may not");
    init_curl_once();
    const std::string address_text = site_base_url() + "/api/v1" + path;
    auto address = parse_site_address(address_text);
    if (!address) return std::unexpected(address.error());
    CurlEasy easy(curl_easy_init());
    if (!easy) return fail(ErrorCode::network, "could not create an HTTP client");
    CURL* curl = easy.get();

    AnswerBody answer_body;
    char error_text[CURL_ERROR_SIZE] = {};
    // Kept alive until the transfer ends: curl reads it without copying.
    std::string request_body;
    CurlHeaders headers;

    // The parsed address itself, so that curl cannot read the text differently.
    curl_easy_setopt(curl, CURLOPT_CURLU, address->get());
    // Redirects stay on the same origin, so one answer serves them all.
    const auto proxy = desktop_proxy_for(address_text);
    if (proxy) route_through_proxy(curl, *proxy);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent);
    // Signals cannot be used for timeouts when requests run on many threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Redirects are followed here, one by one, after redirect_target's checks.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // The base address comes from the environment: it may not reach file:,
    // ftp: or any other scheme curl knows.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The Authorization header carries the device token; verbose output would
    // print it, so it stays off whatever the library's defaults become.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_within_cap);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer_body);
    // An answer that announces a bigger body is refused before any of it is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_site_answer_bytes));
    bool headers_ended = false;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, note_header_line);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers_ended);

    add_header(headers, "Accept: */*");
    if (token) add_header(headers, "Authorization: Bearer " + *token);
    if (body) {
        // Never throws: text that is not UTF-8 is replaced rather than ending the request.
        request_body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
        add_header(headers, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request_body.c_str());
    }
    if (method == Method::post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        if (!body) {
            // Without fields curl would read the body from standard input and
            // label it as a form; an empty body goes without a Content-Type.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
            add_header(headers, "Content-Type:");
        }
    } else if (method != Method::get) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_name(method));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    // The time limit holds for the whole exchange, redirects included.
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    CurlUrl current = std::move(*address);
    CURLcode sent = CURLE_OK;
    long status = 0;
    for (long followed = 0;; ++followed) {
        answer_body = AnswerBody{};
        headers_ended = false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(left.count(), 1)));
        sent = curl_easy_perform(curl);
        status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (sent != CURLE_OK || answer_body.too_large || !headers_ended || status < 300 || status > 399) break;
        if (status == 304) break;
        if (followed == max_redirects) return fail(ErrorCode::network, "The site redirected too many times");
        auto next = redirect_target(curl, current.get(), status, method);
        if (!next) return std::unexpected(next.error());
        current = std::move(*next);
        curl_easy_setopt(curl, CURLOPT_CURLU, current.get());
    }
    if (answer_body.too_large || sent == CURLE_FILESIZE_EXCEEDED) {
        // The status was read in full; only the body is refused.
        if (status == 401 && token) return fail(ErrorCode::revoked, "Device token revoked");
        return fail(ErrorCode::server,
                    "The site's answer is larger than " + std::to_string(max_site_answer_bytes / 1024) + " KiB");
    }
    if (proxy && proxy_wants_password(curl, status))
        return fail(ErrorCode::network, "The proxy " + shown_proxy(*proxy) + " asks for a password (HTTP 407)");
    if (sent != CURLE_OK) {
        std::string reason = error_text[0] ? std::string(error_text) : curl_easy_strerror(sent);
        // Behind a proxy the user must know which one to look at.
        if (proxy) reason += " (through the proxy " + shown_proxy(*proxy) + ")";
        return fail(ErrorCode::network, reason);
    }
    if (!headers_ended) return fail(ErrorCode::network, "The connection closed inside the answer's headers");

    Json answer = parse_answer(answer_body.bytes);

    if (status == 401 && token) return fail(ErrorCode::revoked, "Device token revoked");
    if (status >= 200 && status <= 299) return answer;
    return fail(ErrorCode::server, "HTTP " + std::to_string(status) + " " + std::string(reason_phrase(status)) + ": " +
                                       error_detail(answer));
}

}  // namespace voxtane
