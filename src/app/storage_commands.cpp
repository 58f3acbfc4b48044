#include <exception>
#include <future>
#include <memory>

#include "app/commands.hpp"
#include "storage/state_file.hpp"
#include "storage/token_store.hpp"

namespace voxtane {

namespace {

Result<Json> local_state_now(AppState& state) {
    auto stored = state.state_file.load();
    if (!stored) return std::unexpected(stored.error());
    return to_json(local_state_of(*stored, search_device_token(stored->install_id, PromptPolicy::report)));
}

}  // namespace

void look_up_local_state_early(AppState& state, const TaskStarter& start_task) {
    auto lookup = std::make_shared<std::promise<Result<Json>>>();
    state.early_local_state.with([&](auto& early) { early = lookup->get_future().share(); });
    try {
        start_task([&state, lookup] { lookup->set_value(local_state_now(state)); });
    } catch (const std::exception&) {
        // No thread to spare: the page's first call looks it up itself.
        state.early_local_state.with([](auto& early) { early.reset(); });
    }
}

std::vector<Command> storage_commands() {
    return {
        // Reads without the state lock: it only looks, and a save never leaves
        // a half-written file behind for it to find. A task, not a call on the
        // window's thread: the keyring may take seconds, or wait for its
        // password. When it starts to ask, this answers at once with
        // "keyring": "asking", and the next call waits for the user's answer.
        {"get_local_pc_profile",
         CommandKind::async,
         {},
         [](CommandContext& context, const Json&) -> Result<Json> {
             auto early = context.state.early_local_state.with([](auto& slot) {
                 auto taken = std::move(slot);
                 slot.reset();
                 return taken;
             });
             if (early) return early->get();
             return local_state_now(context.state);
         }},
    };
}

}  // namespace voxtane
