#pragma once
#include <ostream>

namespace voxtane {

// `--scan`: scans this machine and prints the snapshot as JSON with two-space
// indentation. Needs no display and touches no state file. Answers the exit status.
int run_scan_cli(std::ostream& out);

}  // namespace voxtane
