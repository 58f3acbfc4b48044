#include "site/account_commands.hpp"

#include "common/clock.hpp"
#include "site/profile_change.hpp"
#include "site/site_answers.hpp"
#include "site/site_request.hpp"
#include "storage/token_store.hpp"

namespace voxtane {

namespace {

Result<Json> local_state_after_forgetting(SiteState& state, const std::string& install_id) {
    auto forgotten = forget_link(state, install_id);
    if (!forgotten) return std::unexpected(forgotten.error());
    // Asked again: a secret store that refused the removal keeps the PC linked.
    return to_json(local_state_of(*forgotten, search_device_token(install_id)));
}

// A keyring that could not be read says nothing about the link: the token may
// well be in it, so nothing may be sent or forgotten as if it were not.
bool keyring_unread(const TokenSearch& search) {
    return !search.found && (search.keyring == KeyringAnswer::asking || search.keyring == KeyringAnswer::unreadable);
}

Result<void> keyring_unread_error() {
    return fail(ErrorCode::storage, "The keyring could not be read");
}

}  // namespace

Result<Stored> forget_link(SiteState& state, const std::string& install_id) {
    // The token goes before the state file is touched, so that a state file
    // that cannot be saved still leaves the PC unlinked.
    delete_device_token(install_id);
    return state.state_file.change([](Stored& changed) {
        changed.account.reset();
        changed.last_sync_at.reset();
        changed.synced_snapshot.reset();
    });
}

Result<Json> refresh_account(SiteState& state) {
    auto stored = state.state_file.load();
    if (!stored) return std::unexpected(stored.error());
    const auto search = search_device_token(stored->install_id);
    const auto& found = search.found;
    if (!found) return to_json(local_state_of(*stored, search));

    auto answer = site_request(Method::get, "/desktop/me", found->token, std::nullopt);
    if (answer) {
        auto account = read_account(*answer);
        if (!account) return std::unexpected(account.error());
        auto saved = state.state_file.change([&](Stored& changed) { changed.account = std::move(*account); });
        if (!saved) return std::unexpected(saved.error());
        return to_json(local_state_of(*saved, found->place));
    }
    switch (answer.error().code) {
        case ErrorCode::revoked: return local_state_after_forgetting(state, stored->install_id);
        // Offline is normal at start-up: show the account as last saved.
        case ErrorCode::network: return to_json(local_state_of(*stored, found->place));
        default: return std::unexpected(answer.error());
    }
}

namespace {

enum class SendWhen { always, if_changed };

Result<Json> send_profile(SiteState& state, SendWhen when) {
    auto stored = state.state_file.load();
    if (!stored) return std::unexpected(stored.error());
    if (!stored->snapshot) return fail(ErrorCode::no_scan, "Scan first");
    auto search = search_device_token(stored->install_id);
    if (keyring_unread(search)) return std::unexpected(keyring_unread_error().error());
    if (!search.found) return fail(ErrorCode::not_linked, "Link first");
    if (when == SendWhen::if_changed &&
        !profile_worth_sending(*stored->snapshot, stored->synced_snapshot, stored->last_sync_at, now_unix_ms()))
        return Json{{"sent", false}, {"lastSyncAt", stored->last_sync_at ? Json(*stored->last_sync_at) : Json()}};
    std::optional<std::string> token = std::move(search.found->token);

    Json body = to_json(*stored->snapshot);
    body["deviceFingerprint"] = stored->install_id;
    try {
        // Text that cannot be written as JSON must not reach the site half-replaced.
        (void)body.dump();
    } catch (const Json::exception& e) {
        return fail(ErrorCode::storage, e.what());
    }

    auto answer = site_request(Method::put, "/desktop/pc-profile", token, body);
    if (!answer) {
        if (answer.error().code == ErrorCode::revoked) {
            if (auto forgotten = forget_link(state, stored->install_id); !forgotten)
                return std::unexpected(forgotten.error());
        }
        return std::unexpected(answer.error());
    }
    const std::uint64_t synced_at = now_unix_ms();
    // What was sent, not what the file holds now: a scan may have ended meanwhile,
    // and its snapshot has not reached the site.
    auto saved = state.state_file.change([&](Stored& changed) {
        changed.last_sync_at = synced_at;
        changed.synced_snapshot = stored->snapshot;
    });
    if (!saved) return std::unexpected(saved.error());

    Json result = read_profile_answer(*answer, synced_at);
    if (when == SendWhen::if_changed) result["sent"] = true;
    return result;
}

}  // namespace

Result<Json> sync_profile(SiteState& state) {
    return send_profile(state, SendWhen::always);
}

Result<Json> sync_profile_if_changed(SiteState& state) {
    return send_profile(state, SendWhen::if_changed);
}

Result<Json> unlink(SiteState& state) {
    auto stored = state.state_file.load();
    if (!stored) return std::unexpected(stored.error());
    auto search = search_device_token(stored->install_id);
    if (keyring_unread(search)) return std::unexpected(keyring_unread_error().error());
    if (search.found) {
        auto answer = site_request(Method::del, "/desktop/token", search.found->token, std::nullopt);
        if (!answer && answer.error().code != ErrorCode::revoked) return std::unexpected(answer.error());
    }
    return local_state_after_forgetting(state, stored->install_id);
}

}  // namespace voxtane
