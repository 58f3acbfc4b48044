#pragma once
#include "scan/scan_env.hpp"
#include "scan/snapshot.hpp"

namespace voxtane {

// One pass over the machine. Blocking and never failing: whatever cannot be
// found is left absent. `scannedAt` is read after every probe has ended.
[[nodiscard]] Snapshot scan_hardware(const ScanEnv& env = {});

}  // namespace voxtane
