/*
 * Turns the site's JSON answers into what the link and profile commands keep and show. Small
 * lookups take one member as a string, a whole number of seconds or a boolean, and fall back to a
 * default when the answer is not an object or the member is missing or of another type.
 * read_link_start and read_account refuse values too long to keep. read_poll_answer reads its
 * `user` member through read_account and carries that result, so the poll answer itself never
 * fails.
 */
#include "site/site_answers.hpp"

#include <algorithm>

#include "common/strict_json.hpp"
#include "common/utf8.hpp"

namespace voxtane {

namespace {

// Taken when expiresIn is missing or not a whole non-negative number.
constexpr std::uint64_t default_expires_in_seconds = 600;
constexpr std::uint64_t default_interval_seconds = 3;

std::optional<std::string> optional_string_member(const Json& object, const char* name) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// An empty string stands for both a missing member and one that is not a string; callers that must
// tell these apart use optional_string_member.
std::string string_member(const Json& object, const char* name) {
    return optional_string_member(object, name).value_or("");
}

// Only whole non-negative numbers count; a fraction, a negative or a text takes the default.
std::uint64_t seconds_member(const Json& object, const char* name, std::uint64_t fallback) {
    if (!object.is_object()) return fallback;
    auto found = object.find(name);
    if (found == object.end()) return fallback;
    return json_uint64(*found).value_or(fallback);
}

// Only the boolean true counts: the string "true" or the number 1 reads as false.
bool is_true_member(const Json& object, const char* name) {
    if (!object.is_object()) return false;
    auto found = object.find(name);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

Result<LinkStart> read_link_start(const Json& answer) {
    const std::string device_code = string_member(answer, "deviceCode");
    const std::string user_code = string_member(answer, "userCode");
    // The verification address may be empty; only the two codes are required.
    const std::string verification_url = string_member(answer, "verificationUrl");
    // A code too long to show is no more usable than none.
    if (device_code.empty() || user_code.empty() || utf8_length(user_code) > max_user_code_chars)
        return fail(ErrorCode::server, "Malformed link response");

    Json result = Json::object();
    result["userCode"] = user_code;
    result["verificationUrl"] = verification_url;
    // A claimed 2^64 - 1 seconds becomes 3600, and a missing value becomes 600, which is below the
    // cap.
    result["expiresIn"] =
        std::min(seconds_member(answer, "expiresIn", default_expires_in_seconds), max_link_expires_in_seconds);
    result["interval"] = seconds_member(answer, "interval", default_interval_seconds);
    return LinkStart{PendingLink{device_code, verification_url}, std::move(result)};
}

PollAnswer read_poll_answer(const Json& answer) {
    // A missing `user` gives null, which read_account turns into an empty display name and no
    // avatar.
    const Json user = answer.is_object() && answer.contains("user") ? answer.at("user") : Json(nullptr);
    // A missing status reads as "pending", so poll_link keeps the attempt open instead of ending
    // it.
    return PollAnswer{optional_string_member(answer, "status").value_or("pending"),
                      optional_string_member(answer, "token"), read_account(user)};
}

Result<Account> read_account(const Json& answer) {
    Account account{string_member(answer, "displayName"), optional_string_member(answer, "avatarUrl")};
    // Kept in state.json and shown on the page: an answer holding more is not an account summary.
    if (utf8_length(account.display_name) > max_display_name_chars)
        return fail(ErrorCode::server, "The site sent a display name longer than " +
                                           std::to_string(max_display_name_chars) + " characters");
    // Only an avatarUrl that is present is measured.
    if (account.avatar_url && utf8_length(*account.avatar_url) > max_avatar_url_chars)
        return fail(ErrorCode::server, "The site sent a picture address longer than " +
                                           std::to_string(max_avatar_url_chars) + " characters");
    return account;
}

Json read_profile_answer(const Json& answer, std::uint64_t synced_at) {
    Json result = Json::object();
    result["lastSyncAt"] = synced_at;
    result["gpuRecognized"] = is_true_member(answer, "gpuRecognized");
    result["cpuRecognized"] = is_true_member(answer, "cpuRecognized");
    return result;
}

}  // namespace voxtane
