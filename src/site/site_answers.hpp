#pragma once
// What the program takes from the site's answers: pure readers from an
// answer's JSON value (null when the body was not JSON) to what the commands
// keep and give the page. Members that are missing or of another type take
// their defaults; only a link start without both codes is refused.

#include <cstdint>
#include <optional>
#include <string>

#include "common/command_error.hpp"
#include "site/site_state.hpp"
#include "storage/state_file.hpp"

namespace voxtane {

// POST /desktop/link/start.
struct LinkStart {
    PendingLink link;  // kept until a verdict
    Json result;       // {userCode, verificationUrl, expiresIn, interval} for the page
};
// "server", "Malformed link response" without a device code and a user code.
[[nodiscard]] Result<LinkStart> read_link_start(const Json& answer);

// POST /desktop/link/poll.
struct PollAnswer {
    std::string status;  // "pending" when missing or not a string
    std::optional<std::string> token;
    Account account;  // from `user`
};
[[nodiscard]] PollAnswer read_poll_answer(const Json& answer);

// GET /desktop/me, and the `user` of an approval: displayName ("" when
// missing) and avatarUrl.
[[nodiscard]] Account read_account(const Json& answer);

// PUT /desktop/pc-profile: {lastSyncAt, gpuRecognized, cpuRecognized}, a
// recognition counting only when it is the boolean true.
[[nodiscard]] Json read_profile_answer(const Json& answer, std::uint64_t synced_at);

}  // namespace voxtane
