#pragma once
// Everything the stand-in site remembers: link codes, issued tokens, the
// account, and what tests asked it to do to the next requests.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace stand_in {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

enum class Verdict { pending, approved, denied };

struct LinkCode {
    std::string device_code;
    std::string user_code;
    std::string device_name;
    std::string locale;
    Clock::time_point expires_at;
    Verdict verdict = Verdict::pending;
};

struct AccountInfo {
    std::string display_name = "Sam Player";
    std::optional<std::string> avatar_url;
};

// A test's wish for the next request to one endpoint.
struct Override {
    int status = 0;                      // 0: answer normally
    std::optional<std::string> message;  // error.message of a forced status
    std::chrono::milliseconds stall{0};  // wait this long before answering
};

struct SeenRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct Settings {
    std::uint64_t expires_in_seconds = 600;
    std::uint64_t interval_seconds = 3;
    std::string display_name = "Sam Player";  // the account that approves
};

class StandInState {
public:
    explicit StandInState(Settings settings) : m_settings(settings) {}

    // Link codes.
    LinkCode start_link(const std::string& device_name, const std::string& locale);
    // The poll answer for `device_code`, or nothing when the code is unknown.
    std::optional<Json> poll(const std::string& device_code);
    // Sets the verdict of a pending code; an empty user code means the newest pending one.
    bool decide(const std::string& user_code, Verdict verdict, const std::optional<AccountInfo>& account);
    std::optional<LinkCode> find_by_user_code(const std::string& user_code);
    void set_next_poll_answer(Json answer);

    // Tokens.
    std::optional<AccountInfo> account_of_token(const std::string& token);
    // Revokes one token, or every token when `token` is empty; answers how many.
    int revoke(const std::string& token);

    // Profiles.
    void keep_profile(const std::string& body);
    std::optional<std::string> last_profile();
    void set_recognition(std::optional<bool> gpu, std::optional<bool> cpu);
    // {gpuRecognized, cpuRecognized} for a profile body.
    Json recognition_of(const Json& profile);

    // Test controls.
    void set_override(const std::string& endpoint, Override wish);
    Override take_override(const std::string& endpoint);
    void remember(const std::string& endpoint, SeenRequest request);
    std::optional<SeenRequest> last_request(const std::string& endpoint);

    Json describe();
    void reset();
    [[nodiscard]] const Settings& settings() const { return m_settings; }

private:
    std::string issue_token(const AccountInfo& account);

    std::mutex m_mutex;
    Settings m_settings;
    std::vector<LinkCode> m_codes;
    std::map<std::string, AccountInfo> m_accounts_by_device_code;
    std::map<std::string, AccountInfo> m_tokens;  // live tokens only
    std::vector<std::string> m_revoked_tokens;
    std::optional<Json> m_next_poll_answer;
    std::optional<std::string> m_last_profile;
    // Every profile accepted, so that a test can tell a send that did not happen.
    std::uint64_t m_profiles_received = 0;
    std::optional<bool> m_gpu_recognized, m_cpu_recognized;
    std::map<std::string, Override> m_overrides;
    std::map<std::string, SeenRequest> m_last_requests;  // by endpoint, and "" for any
};

}  // namespace stand_in
