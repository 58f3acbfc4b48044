#include "app/scan_commands.hpp"

#include "app/commands.hpp"
#include "scan/scan.hpp"
#include "storage/state_file.hpp"

namespace voxtane {

Result<Snapshot> scan_and_store(CommandContext& context, const ScanEnv& env) {
    // The tools may take seconds; they run on the worker set aside for blocking
    // work, which also keeps two scans from probing side by side.
    auto job = context.blocking.run([env] { return scan_hardware(env); });
    Snapshot snapshot;
    try {
        snapshot = job.get();
    } catch (const std::exception& e) {
        return fail(ErrorCode::storage, std::string("The scan did not complete: ") + e.what());
    }
    auto saved = context.state.state_file.change([&](Stored& stored) { stored.snapshot = snapshot; });
    if (!saved) return std::unexpected(saved.error());
    return snapshot;
}

std::vector<Command> scan_commands() {
    return {
        {"scan_pc_hardware",
         CommandKind::async,
         {},
         [](CommandContext& context, const Json&) -> Result<Json> {
             auto snapshot = scan_and_store(context, ScanEnv{});
             if (!snapshot) return std::unexpected(snapshot.error());
             return to_json(*snapshot);
         }},
    };
}

}  // namespace voxtane
