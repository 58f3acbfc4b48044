#include "site/link_flow.hpp"

#include "common/strict_json.hpp"
#include "shell/app_identity.hpp"
#include "site/device_name.hpp"
#include "site/site_request.hpp"
#include "site/verification_page.hpp"
#include "storage/state_file.hpp"
#include "storage/token_store.hpp"

namespace voxtane {

namespace {

constexpr std::uint64_t default_expires_in_seconds = 600;
constexpr std::uint64_t default_interval_seconds = 3;

std::string string_member(const Json& object, const char* name) {
    if (!object.is_object()) return "";
    auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

std::optional<std::string> optional_string_member(const Json& object, const char* name) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Only whole non-negative numbers count; a fraction, a negative or a text takes the default.
std::uint64_t seconds_member(const Json& object, const char* name, std::uint64_t fallback) {
    if (!object.is_object()) return fallback;
    auto found = object.find(name);
    if (found == object.end()) return fallback;
    return json_uint64(*found).value_or(fallback);
}

Account account_of(const Json& user) {
    return Account{string_member(user, "displayName"), optional_string_member(user, "avatarUrl")};
}

Json poll_result(const std::string& status, const Json& account) {
    Json result = Json::object();
    result["status"] = status;
    result["account"] = account;
    return result;
}

Result<Account> keep_approval(AppState& state, const std::string& token, Account account) {
    auto stored = load_stored();
    if (!stored) return std::unexpected(stored.error());
    if (auto kept = store_device_token(stored->install_id, token); !kept) return std::unexpected(kept.error());
    // The PC counts as linked from here on, even if the account cannot be saved.
    auto saved = change_stored(state.state_lock, [&](Stored& changed) { changed.account = account; });
    if (!saved) return std::unexpected(saved.error());
    return account;
}

}  // namespace

Result<Json> start_link(AppState& state, const BrowserOpener& open_browser, const std::string& locale) {
    Json request = Json::object();
    request["deviceName"] = device_name();
    request["platform"] = std::string(os_family);
    request["locale"] = locale;
    auto answer = site_request(Method::post, "/desktop/link/start", std::nullopt, request);
    if (!answer) return std::unexpected(answer.error());

    const std::string device_code = string_member(*answer, "deviceCode");
    const std::string user_code = string_member(*answer, "userCode");
    const std::string verification_url = string_member(*answer, "verificationUrl");
    if (device_code.empty() || user_code.empty()) return fail(ErrorCode::server, "Malformed link response");

    state.link.with([&](auto& link) { link = PendingLink{device_code, verification_url}; });
    open_verification_page(open_browser, verification_url);

    Json result = Json::object();
    result["userCode"] = user_code;
    result["verificationUrl"] = verification_url;
    result["expiresIn"] = seconds_member(*answer, "expiresIn", default_expires_in_seconds);
    result["interval"] = seconds_member(*answer, "interval", default_interval_seconds);
    return result;
}

Result<Json> poll_link(AppState& state) {
    auto device_code = state.link.with([](auto& link) -> std::optional<std::string> {
        return link ? std::optional(link->device_code) : std::nullopt;
    });
    if (!device_code) return fail(ErrorCode::no_link, "No link in progress");

    Json request = Json::object();
    request["deviceCode"] = *device_code;
    auto answer = site_request(Method::post, "/desktop/link/poll", std::nullopt, request);
    if (!answer) return std::unexpected(answer.error());

    const std::string status = optional_string_member(*answer, "status").value_or("pending");
    if (status == "pending") return poll_result(status, nullptr);

    // Any verdict ends the attempt, whatever happens to the approval below.
    state.link.with([](auto& link) { link.reset(); });
    if (status != "approved") return poll_result(status, nullptr);

    auto token = optional_string_member(*answer, "token");
    if (!token) return fail(ErrorCode::server, "Missing token");
    const Json user = answer->is_object() && answer->contains("user") ? answer->at("user") : Json(nullptr);
    auto account = keep_approval(state, *token, account_of(user));
    if (!account) return std::unexpected(account.error());
    return poll_result(status, to_json(*account));
}

Json cancel_link(AppState& state) {
    state.link.with([](auto& link) { link.reset(); });
    return nullptr;
}

Result<Json> open_verification(AppState& state, const BrowserOpener& open_browser) {
    auto address = state.link.with([](auto& link) -> std::optional<std::string> {
        return link ? std::optional(link->verification_url) : std::nullopt;
    });
    if (!address) return fail(ErrorCode::no_link, "No link in progress");
    open_verification_page(open_browser, *address);
    return Json(nullptr);
}

}  // namespace voxtane
