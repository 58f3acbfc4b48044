#pragma once
#include "app/commands.hpp"
#include "scan/scan_env.hpp"
#include "scan/snapshot.hpp"

namespace voxtane {

// `scan_pc_hardware`: scans on the blocking worker, then stores the new
// snapshot under the state lock, leaving every other stored member as it was.
[[nodiscard]] Result<Snapshot> scan_and_store(CommandContext& context, const ScanEnv& env);

}  // namespace voxtane
