#pragma once
// Commands on a PC that is already linked: who the account is, sending the
// hardware profile, and ending the link.

#include "shell/app_state.hpp"
#include "shell/command_error.hpp"
#include "storage/state_file.hpp"

namespace voxtane {

// The local end of a link: the token filed under `install_id` goes first,
// then `account` and `lastSyncAt`; the snapshot and the install id stay.
[[nodiscard]] Result<Stored> forget_link(AppState& state, const std::string& install_id);

// LocalState; a revoked token or an unreachable site is not an error here.
[[nodiscard]] Result<Json> refresh_account(AppState& state);
// {lastSyncAt, gpuRecognized, cpuRecognized}
[[nodiscard]] Result<Json> sync_profile(AppState& state);
// LocalState, not linked; a site that cannot be reached leaves the link in place.
[[nodiscard]] Result<Json> unlink(AppState& state);

}  // namespace voxtane
