#include "app/update_commands.hpp"

#include <memory>

#include "update/own_executable.hpp"

namespace voxtane {

namespace update {

namespace {

// `installable` is false when this copy cannot replace itself (installed by a
// package manager, in a folder it may not write): the page then says how to
// get the new version instead of offering an install bound to fail.
// `channel` says what brings it: "self" (this copy installs it), "repository"
// (the system's updates, from the site's repository), or "manual" (nothing
// yet: the page tells how to add the repository).
Json found_release_json(const std::shared_ptr<const Release>& found, const UpdateSetup& setup) {
    if (!found) return nullptr;
    Json answer = Json::object();
    answer["version"] = found->version;
    answer["notes"] = found->notes ? Json(*found->notes) : Json(nullptr);
    const bool installable = check_replaceable(setup).has_value();
    answer["installable"] = installable;
    answer["channel"] = installable ? "self" : site_repository_configured(setup) ? "repository" : "manual";
    return answer;
}

Result<Json> check_update(const UpdateSetup& setup, AppState& state) {
    // Off in builds without an endpoint and key: no network, the slot untouched.
    if (!setup.check_on) return nullptr;
    auto checked = check_for_update(setup);
    // A failed check is silent and keeps what an earlier check found.
    if (!checked) return nullptr;
    state.update.with([&](auto& slot) { slot = *checked; });
    return found_release_json(*checked, setup);
}

Result<Json> install_update(const UpdateSetup& setup, AppState& state) {
    // Taken out before the attempt: an update is used up by one try, so a
    // retry needs a fresh check.
    auto release = state.update.with([](auto& slot) { return std::exchange(slot, nullptr); });
    if (!release) return fail(ErrorCode::server, "No update to install");
    return fail(ErrorCode::network, install_and_restart(setup, *release));
}

}  // namespace

std::vector<Command> update_commands_for(UpdateSetup setup) {
    auto shared = std::make_shared<const UpdateSetup>(std::move(setup));
    return {
        {"check_update",
         CommandKind::async,
         {},
         [shared](CommandContext& context, const Json&) { return check_update(*shared, context.state); }},
        {"install_update",
         CommandKind::async,
         {},
         [shared](CommandContext& context, const Json&) { return install_update(*shared, context.state); }},
    };
}

}  // namespace update

std::vector<Command> update_commands() {
    auto setup = update::built_in_setup();
    if (setup.check_on) {
        // Pin the program's file now, while the path still names the running
        // program, rather than at the first install.
        (void)update::own_executable();
    }
    return update::update_commands_for(std::move(setup));
}

}  // namespace voxtane
