#include "stand_in_state.hpp"

#include <algorithm>
#include <random>

namespace stand_in {

namespace {

std::string random_text(std::string_view alphabet, std::size_t length) {
    // These are static, so every caller shares one seeded generator. They use their own lock
    // rather than m_mutex, so start_link draws codes before it takes the state lock.
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::scoped_lock hold(mutex);
    // Picks each index from 0 to size-1 with equal chance.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[pick(generator)];
    return text;
}

// Letters a person reads off one screen and types or compares on another:
// no 0/O or 1/I/L look-alikes.
std::string new_user_code() {
    constexpr std::string_view readable = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
    // Two groups of four drawn from 31 characters, e.g. "K7MP-2XQH", nine characters in all.
    return random_text(readable, 4) + "-" + random_text(readable, 4);
}

Json account_json(const AccountInfo& account) {
    Json user = Json::object();
    user["displayName"] = account.display_name;
    user["avatarUrl"] = account.avatar_url ? Json(*account.avatar_url) : Json(nullptr);
    return user;
}

const char* verdict_name(Verdict verdict) {
    switch (verdict) {
        case Verdict::pending: return "pending";
        case Verdict::approved: return "approved";
        case Verdict::denied: return "denied";
    }
    // Reached only for a value outside the three enumerators.
    return "pending";
}

bool is_named(const Json& profile, const char* member) {
    auto found = profile.find(member);
    // A member counts as a name only when it is a non-empty string; "" or null do not.
    return found != profile.end() && found->is_string() && !found->get<std::string>().empty();
}

}  // namespace

LinkCode StandInState::start_link(const std::string& device_name, const std::string& locale) {
    // The device code is 40 lowercase hex characters. Expiry counts from now, so --expires-in 0
    // makes a code expired at once.
    LinkCode code{random_text("0123456789abcdef", 40), new_user_code(), device_name, locale,
                  Clock::now() + std::chrono::seconds(m_settings.expires_in_seconds)};
    // The code is built before locking; only the push is guarded.
    std::scoped_lock hold(m_mutex);
    m_codes.push_back(code);
    return code;
}

std::optional<Json> StandInState::poll(const std::string& device_code) {
    std::scoped_lock hold(m_mutex);
    // A queued answer wins over everything and is used once. It touches no code, so the real code
    // stays pending.
    if (m_next_poll_answer) {
        Json answer = std::move(*m_next_poll_answer);
        m_next_poll_answer.reset();
        return answer;
    }
    auto code = std::ranges::find(m_codes, device_code, &LinkCode::device_code);
    if (code == m_codes.end()) return std::nullopt;

    Json answer = Json::object();
    // An expired pending code is reported once and then erased, so the next poll for it gets
    // nullopt and 404.
    if (code->verdict == Verdict::pending && Clock::now() >= code->expires_at) {
        answer["status"] = "expired";
        m_codes.erase(code);
        return answer;
    }
    answer["status"] = verdict_name(code->verdict);
    // A pending code stays listed, and the device polls again.
    if (code->verdict == Verdict::pending) return answer;
    if (code->verdict == Verdict::approved) {
        // decide stored this account when it approved; a fresh token is issued for it on this
        // single poll.
        AccountInfo account = m_accounts_by_device_code[device_code];
        answer["token"] = issue_token(account);
        answer["user"] = account_json(account);
    }
    // A verdict is handed out once; the device code is spent.
    m_accounts_by_device_code.erase(device_code);
    m_codes.erase(code);
    return answer;
}

bool StandInState::decide(const std::string& user_code, Verdict verdict, const std::optional<AccountInfo>& account) {
    std::scoped_lock hold(m_mutex);
    // An expired code can no longer be approved or refused, as on the site: the
    // device that asked for it has stopped waiting.
    const auto now = Clock::now();
    auto is_target = [&](const LinkCode& code) {
        return code.verdict == Verdict::pending && now < code.expires_at &&
               (user_code.empty() || code.user_code == user_code);
    };
    // The search runs from the back, so with an empty user code the most recently started pending
    // code wins: with codes A then B pending, decide("") sets B.
    auto code = std::find_if(m_codes.rbegin(), m_codes.rend(), is_target);
    if (code == m_codes.rend()) return false;
    code->verdict = verdict;
    // A denial stores no account; a missing account falls back to AccountInfo's defaults.
    if (verdict == Verdict::approved) m_accounts_by_device_code[code->device_code] = account.value_or(AccountInfo{});
    return true;
}

std::optional<LinkCode> StandInState::find_by_user_code(const std::string& user_code) {
    std::scoped_lock hold(m_mutex);
    // Returns a copy of the first match whatever its verdict or expiry; /link decides what to
    // show.
    auto code = std::ranges::find(m_codes, user_code, &LinkCode::user_code);
    if (code == m_codes.end()) return std::nullopt;
    return *code;
}

void StandInState::set_next_poll_answer(Json answer) {
    std::scoped_lock hold(m_mutex);
    m_next_poll_answer = std::move(answer);
}

// Called only from poll, which already holds m_mutex. "vxt_" plus 32 characters gives a
// 36-character token.
std::string StandInState::issue_token(const AccountInfo& account) {
    std::string token = "vxt_" + random_text("0123456789abcdefghijklmnopqrstuvwxyz", 32);
    m_tokens[token] = account;
    return token;
}

std::optional<AccountInfo> StandInState::account_of_token(const std::string& token) {
    std::scoped_lock hold(m_mutex);
    auto found = m_tokens.find(token);
    if (found == m_tokens.end()) return std::nullopt;
    return found->second;
}

int StandInState::revoke(const std::string& token) {
    std::scoped_lock hold(m_mutex);
    int revoked = 0;
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        // An empty token matches every entry, so revoke("") empties the map and reports how many
        // it removed.
        if (token.empty() || it->first == token) {
            // Revoked tokens are listed for describe, but they no longer map to an account.
            m_revoked_tokens.push_back(it->first);
            it = m_tokens.erase(it);
            ++revoked;
        } else {
            ++it;
        }
    }
    return revoked;
}

void StandInState::keep_profile(const std::string& body) {
    std::scoped_lock hold(m_mutex);
    // Each call overwrites the last body and adds one to the counter.
    m_last_profile = body;
    ++m_profiles_received;
}

std::optional<std::string> StandInState::last_profile() {
    std::scoped_lock hold(m_mutex);
    return m_last_profile;
}

void StandInState::set_recognition(std::optional<bool> gpu, std::optional<bool> cpu) {
    std::scoped_lock hold(m_mutex);
    m_gpu_recognized = gpu;
    m_cpu_recognized = cpu;
}

Json StandInState::recognition_of(const Json& profile) {
    std::scoped_lock hold(m_mutex);
    // Without a test's choice the site "knows" any part that has a name.
    Json answer = Json::object();
    // A test's flag overrides the name check. With no flag, {"gpuName":"X","cpuName":""} gives gpu
    // true and cpu false.
    answer["gpuRecognized"] = m_gpu_recognized.value_or(profile.is_object() && is_named(profile, "gpuName"));
    answer["cpuRecognized"] = m_cpu_recognized.value_or(profile.is_object() && is_named(profile, "cpuName"));
    return answer;
}

void StandInState::set_override(const std::string& endpoint, Override wish) {
    std::scoped_lock hold(m_mutex);
    m_overrides[endpoint] = wish;
}

Override StandInState::take_override(const std::string& endpoint) {
    std::scoped_lock hold(m_mutex);
    auto found = m_overrides.find(endpoint);
    if (found == m_overrides.end()) return {};
    // Copied out and erased, so an override acts on one request.
    Override wish = found->second;
    m_overrides.erase(found);
    return wish;
}

void StandInState::remember(const std::string& endpoint, SeenRequest request) {
    std::scoped_lock hold(m_mutex);
    // The request is stored twice: under "" as the latest request to any endpoint, and under its
    // own endpoint.
    m_last_requests[""] = request;
    m_last_requests[endpoint] = std::move(request);
}

std::optional<SeenRequest> StandInState::last_request(const std::string& endpoint) {
    std::scoped_lock hold(m_mutex);
    auto found = m_last_requests.find(endpoint);
    if (found == m_last_requests.end()) return std::nullopt;
    return found->second;
}

Json StandInState::describe() {
    std::scoped_lock hold(m_mutex);
    Json codes = Json::array();
    for (const auto& code : m_codes) {
        Json entry = Json::object();
        entry["userCode"] = code.user_code;
        entry["deviceCode"] = code.device_code;
        entry["deviceName"] = code.device_name;
        entry["locale"] = code.locale;
        entry["status"] = verdict_name(code.verdict);
        // Expiry is judged at the time of the call; a code past its time stays listed until it is
        // polled or reset.
        entry["expired"] = Clock::now() >= code.expires_at;
        codes.push_back(entry);
    }
    Json tokens = Json::array();
    // Only the token strings are listed, not their accounts.
    for (const auto& [token, account] : m_tokens) tokens.push_back(token);
    Json state = Json::object();
    state["codes"] = codes;
    state["tokens"] = tokens;
    state["revokedTokens"] = m_revoked_tokens;
    state["profilesReceived"] = m_profiles_received;
    return state;
}

void StandInState::reset() {
    // m_settings is left as it was; everything clients or tests changed is cleared.
    std::scoped_lock hold(m_mutex);
    m_codes.clear();
    m_accounts_by_device_code.clear();
    m_tokens.clear();
    m_revoked_tokens.clear();
    m_next_poll_answer.reset();
    m_last_profile.reset();
    m_profiles_received = 0;
    m_gpu_recognized.reset();
    m_cpu_recognized.reset();
    m_overrides.clear();
    m_last_requests.clear();
}

}  // namespace stand_in
