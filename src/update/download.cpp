/*
 * Fetches one address with libcurl and follows redirects by hand. Each hop gets a fresh handle,
 * its own proxy lookup, and the time left under one shared deadline. fetch runs the hop loop and
 * checks every address with is_allowed_url; fetch_one configures and performs a single request.
 * receive is the write callback: through a shared Transfer it counts each chunk, drops non-200
 * bodies up to a cap, and hands 200 bodies to the sink. A stop reason set in receive is reported
 * before libcurl's own result code.
 */
#include "update/download.hpp"

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "common/curl_handles.hpp"
#include "desktop/desktop_proxy.hpp"
#include "update/manifest.hpp"

namespace voxtane::update {

namespace {

// The loop runs hops 0 to 5 inclusive, so there is at most one first request plus five redirects.
constexpr int redirect_limit = 5;
constexpr long http_ok = 200;
// The body of a redirect or an error answer is never used; it is read and
// dropped up to this size only.
constexpr std::uint64_t ignored_body_limit = 64 * 1024;

// Shared between fetch_one and receive through CURLOPT_WRITEDATA, and alive only for one perform
// call. `received` counts every body byte of the hop, whatever the status. `stop_reason` is set
// only when receive aborts.
struct Transfer {
    CURL* curl = nullptr;
    const BodySink* sink = nullptr;
    std::uint64_t body_limit = 0;
    std::uint64_t received = 0;
    std::optional<std::string> stop_reason;
};

// Returning anything other than `length` makes libcurl abort the transfer. The status is read on
// each chunk, so one callback serves both error answers and the wanted body.
size_t receive(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    transfer.received += length;
    // A redirect or error body is counted and discarded, never reaching the sink. Past 64 KiB the
    // hop is stopped.
    if (status != http_ok) {
        if (transfer.received > ignored_body_limit) {
            transfer.stop_reason = "the server's answer is too long";
            return 0;
        }
        return length;
    }
    // The check is cumulative and runs before the sink. For example, with body_limit 100 and
    // chunks of 60 and 50, received reaches 110 and the second chunk is refused. The sink
    // therefore never receives more than body_limit bytes.
    if (transfer.received > transfer.body_limit) {
        transfer.stop_reason =
            "the server sent more than the expected " + std::to_string(transfer.body_limit) + " bytes";
        return 0;
    }
    // A failing sink stops the transfer, and its text becomes the hop's error.
    auto taken = (*transfer.sink)(std::span(reinterpret_cast<const std::uint8_t*>(data), length));
    if (!taken) {
        transfer.stop_reason = taken.error();
        return 0;
    }
    return length;
}

struct HopResult {
    long status = 0;
    std::string redirect;  // absolute address of a 3xx answer's Location, if any
};

std::expected<HopResult, std::string> fetch_one(const std::string& url, std::chrono::milliseconds time_left,
                                                const TransferLimits& limits, std::uint64_t body_limit,
                                                const BodySink& sink) {
    CurlEasy curl(curl_easy_init());
    if (!curl) return std::unexpected("the HTTP client could not start");
    Transfer transfer{curl.get(), &sink, body_limit, 0, std::nullopt};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Each hop asks again: a redirect may lead to another host with another proxy.
    const auto proxy = desktop_proxy_for(url);
    if (proxy) route_through_proxy(c, *proxy);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by hand so that each new address passes the same rule.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    // Floored to 1 ms, because a zero timeout means no timeout at all to libcurl.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(time_left.count(), 1)));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.low_speed_bytes_per_second));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
    // Lets libcurl refuse an announced length above the limit before any body arrives. Bodies
    // without an announced length are caught in receive.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(body_limit));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

    CURLcode code = curl_easy_perform(c);
    // An abort from receive surfaces as a generic libcurl write error, so the recorded reason is
    // reported instead.
    if (transfer.stop_reason) return std::unexpected(*transfer.stop_reason);
    if (code == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected("the server announced more than the expected " + std::to_string(body_limit) + " bytes");
    HopResult hop;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &hop.status);
    long connect_status = 0;
    curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connect_status);
    // Checked before the result code: a refused proxy CONNECT also fails the perform, and this
    // message is clearer.
    if (proxy && (hop.status == 407 || connect_status == 407))
        return std::unexpected("the proxy " + shown_proxy(*proxy) + " asks for a password (HTTP 407)");
    if (code != CURLE_OK) {
        std::string reason = curl_easy_strerror(code);
        if (proxy) reason += " (through the proxy " + shown_proxy(*proxy) + ")";
        return std::unexpected(reason);
    }

    // A 3xx answer without a Location header leaves `redirect` empty, and fetch then reports it as
    // an HTTP error.
    if (hop.status >= 300 && hop.status < 400) {
        char* location = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        if (location) hop.redirect = location;
    }
    return hop;
}

}  // namespace

std::expected<void, std::string> fetch(const std::string& url, std::chrono::milliseconds total_limit,
                                       const TransferLimits& limits, std::uint64_t body_limit, const BodySink& sink) {
    init_curl_once();
    const auto deadline = std::chrono::steady_clock::now() + total_limit;
    std::string address = url;
    // Every hop draws on the same deadline, so redirects cannot extend the total time.
    for (int hop = 0; hop <= redirect_limit; ++hop) {
        if (!is_allowed_url(address)) return std::unexpected("refused to fetch a non-https address: " + address);
        auto time_left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (time_left.count() <= 0) return std::unexpected("the transfer took too long");
        auto result = fetch_one(address, time_left, limits, body_limit, sink);
        if (!result) return std::unexpected(result.error());
        // Only 200 is success; any other status without a redirect ends with its number.
        if (result->status == http_ok) return {};
        if (result->redirect.empty())
            return std::unexpected("the server answered HTTP " + std::to_string(result->status));
        address = result->redirect;
    }
    return std::unexpected("too many redirects");
}

std::expected<std::string, std::string> fetch_manifest(const std::string& url, const TransferLimits& limits) {
    std::string body;
    // This sink never fails; the size cap comes from fetch through manifest_size_limit.
    BodySink append = [&body](std::span<const std::uint8_t> piece) -> std::expected<void, std::string> {
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return {};
    };
    auto fetched = fetch(url, limits.manifest_total, limits, manifest_size_limit, append);
    if (!fetched) return std::unexpected(fetched.error());
    return body;
}

}  // namespace voxtane::update
