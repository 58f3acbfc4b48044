// The handling of the site's answers (link start, poll, /me, pc-profile): any
// body, read as site_request reads it, gives the commands what they promise.
#include "site/site_answers.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/state_file.hpp"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace voxtane;
    std::string_view body(reinterpret_cast<const char*>(data), size);
    // As site_request: a body that is not JSON is null.
    Json answer = Json::parse(body, nullptr, false);
    if (answer.is_discarded()) answer = nullptr;

    if (auto start = read_link_start(answer)) {
        require(!start->link.device_code.empty());
        require(!start->result["userCode"].get<std::string>().empty());
        require(start->result["userCode"].get<std::string>().size() <= 4 * max_user_code_chars);
        require(start->result["verificationUrl"].get<std::string>() == start->link.verification_url);
        require(start->result["expiresIn"].is_number_unsigned() && start->result["interval"].is_number_unsigned());
        (void)start->result.dump();
    } else {
        require(start.error() == (CommandError{ErrorCode::server, "Malformed link response"}));
    }

    // Any text is a verdict as it stands; only a missing or non-text status is "pending".
    PollAnswer poll = read_poll_answer(answer);
    const bool has_status = answer.is_object() && answer.contains("status") && answer["status"].is_string();
    require(poll.status == (has_status ? answer["status"].get<std::string>() : "pending"));
    require(!poll.token || (answer.is_object() && answer["token"] == *poll.token));

    // The account the site names is saved as it is and reads back the same,
    // or refused as too long to keep.
    if (auto account = read_account(answer)) {
        require(account->display_name.size() <= 4 * max_display_name_chars);
        require(read_account(to_json(*account)) == account);
        Stored stored{"0123456789ab4def8123456789abcdef", std::nullopt, 1, *account};
        auto reread = parse_stored(state_file_text(stored));
        require(reread && *reread == stored);
    } else {
        require(account.error().code == ErrorCode::server);
    }

    Json profile = read_profile_answer(answer, 42);
    require(profile.size() == 3 && profile["lastSyncAt"] == 42);
    require(profile["gpuRecognized"].is_boolean() && profile["cpuRecognized"].is_boolean());
    return 0;
}
