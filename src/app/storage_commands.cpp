#include "app/commands.hpp"
#include "storage/state_file.hpp"

namespace voxtane {

std::vector<Command> storage_commands() {
    return {
        // Reads without the state lock: it only looks, and a save never leaves
        // a half-written file behind for it to find.
        {"get_local_pc_profile",
         CommandKind::sync,
         {},
         [](CommandContext&, const Json&) -> Result<Json> {
             auto stored = load_stored();
             if (!stored) return std::unexpected(stored.error());
             return to_json(local_state_of(*stored));
         }},
    };
}

}  // namespace voxtane
