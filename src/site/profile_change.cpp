#include "site/profile_change.hpp"

#include <cstdlib>

namespace voxtane {

namespace {

bool free_space_moved(const std::optional<std::int64_t>& now, const std::optional<std::int64_t>& then) {
    if (now.has_value() != then.has_value()) return true;
    if (!now) return false;
    return std::llabs(*now - *then) >= free_space_change_mb;
}

}  // namespace

bool profile_worth_sending(const Snapshot& current, const std::optional<Snapshot>& synced,
                           std::optional<std::uint64_t> last_sync_at, std::uint64_t now_ms) {
    if (!synced || !last_sync_at) return true;
    // A clock set back counts as old: better one send too many than a stale picture.
    if (now_ms < *last_sync_at || now_ms - *last_sync_at > profile_max_age_ms) return true;
    if (free_space_moved(current.storage_free_mb, synced->storage_free_mb)) return true;
    Snapshot judged = current;
    judged.scanned_at = synced->scanned_at;
    judged.storage_free_mb = synced->storage_free_mb;
    return judged != *synced;
}

}  // namespace voxtane
