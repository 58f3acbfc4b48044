#pragma once
// Whether the site's picture of this PC has gone stale: the rule behind the
// quiet send at each start.

#include <cstdint>
#include <optional>

#include "scan/snapshot.hpp"

namespace voxtane {

// Free space moves with every download; only a move this large could change
// what a game page says.
inline constexpr std::int64_t free_space_change_mb = 1024;
// A send this old is renewed whatever changed, so that the site sees the PC is still in use.
inline constexpr std::uint64_t profile_max_age_ms = 24ull * 60 * 60 * 1000;

// True when `current` should go to the site: nothing was accepted yet, the
// last send is older than a day, or the PC differs from what the site holds in
// anything a game page could judge by (every member but the scan's time and
// small moves of free space).
[[nodiscard]] bool profile_worth_sending(const Snapshot& current, const std::optional<Snapshot>& synced,
                                         std::optional<std::uint64_t> last_sync_at, std::uint64_t now_ms);

}  // namespace voxtane
