#include "app/commands.hpp"
#include "storage/state_file.hpp"
#include "storage/token_store.hpp"

namespace voxtane {

std::vector<Command> storage_commands() {
    return {
        // Reads without the state lock: it only looks, and a save never leaves
        // a half-written file behind for it to find.
        {"get_local_pc_profile",
         CommandKind::sync,
         {},
         [](CommandContext& context, const Json&) -> Result<Json> {
             auto stored = context.state.state_file.load();
             if (!stored) return std::unexpected(stored.error());
             return to_json(local_state_of(*stored, place_of(find_device_token(stored->install_id))));
         }},
    };
}

}  // namespace voxtane
