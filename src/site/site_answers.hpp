#pragma once
// What the program takes from the site's answers: pure readers from an
// answer's JSON value (null when the body was not JSON) to what the commands
// keep and give the page. Members that are missing or of another type take
// their defaults. Refused: a link start without both codes, and a value longer
// than the program keeps ("server").

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/command_error.hpp"
#include "site/site_state.hpp"
#include "storage/state_file.hpp"

namespace voxtane {

// The page shows the user code in a box of its own; a code is a few characters.
inline constexpr std::size_t max_user_code_chars = 32;

// The longest wait for approval the page counts down. A link code lives a few
// minutes; a longer claim is capped rather than refused, since the codes
// themselves are good, while taken as it is 2^64 - 1 seconds made the
// countdown read hundreds of quadrillions of minutes and the page's expiry
// time (a double of milliseconds) lose its meaning. Nobody waits an hour on
// the code; past it the page ends the wait and a new link can be started.
inline constexpr std::uint64_t max_link_expires_in_seconds = 60 * 60;

// POST /desktop/link/start.
struct LinkStart {
    PendingLink link;  // kept until a verdict
    Json result;       // {userCode, verificationUrl, expiresIn (at most max_link_expires_in_seconds), interval}
};
// "server", "Malformed link response" without a device code and a user code,
// or with a user code longer than max_user_code_chars.
[[nodiscard]] Result<LinkStart> read_link_start(const Json& answer);

// POST /desktop/link/poll.
struct PollAnswer {
    std::string status;  // "pending" when missing or not a string
    std::optional<std::string> token;
    Result<Account> account;  // from `user`, as read_account reads it
};
[[nodiscard]] PollAnswer read_poll_answer(const Json& answer);

// GET /desktop/me, and the `user` of an approval: displayName ("" when
// missing) and avatarUrl. "server" when either is longer than the account
// summary keeps (max_display_name_chars, max_avatar_url_chars).
[[nodiscard]] Result<Account> read_account(const Json& answer);

// PUT /desktop/pc-profile: {lastSyncAt, gpuRecognized, cpuRecognized}, a
// recognition counting only when it is the boolean true.
[[nodiscard]] Json read_profile_answer(const Json& answer, std::uint64_t synced_at);

}  // namespace voxtane
