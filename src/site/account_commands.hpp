#pragma once
// Commands on a PC that is already linked: who the account is, sending the
// hardware profile, and ending the link.

#include "common/command_error.hpp"
#include "site/site_state.hpp"
#include "storage/state_file.hpp"

namespace voxtane {

// The local end of a link: the token filed under `install_id` goes first,
// then `account`, `lastSyncAt` and what was sent; the snapshot and the install id stay.
[[nodiscard]] Result<Stored> forget_link(SiteState& state, const std::string& install_id);

// LocalState; a revoked token or an unreachable site is not an error here.
[[nodiscard]] Result<Json> refresh_account(SiteState& state);
// {lastSyncAt, gpuRecognized, cpuRecognized, sent: true}
[[nodiscard]] Result<Json> sync_profile(SiteState& state);
// As sync_profile when the site's picture of this PC is stale (profile_worth_sending);
// otherwise {sent: false, lastSyncAt} without a request.
[[nodiscard]] Result<Json> sync_profile_if_changed(SiteState& state);
// LocalState, not linked; a site that cannot be reached leaves the link in place.
[[nodiscard]] Result<Json> unlink(SiteState& state);

}  // namespace voxtane
