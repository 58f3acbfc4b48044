/*
 * Prints one scan of this machine as indented JSON, always answering status zero.
 */
#include "scan/scan_cli.hpp"

#include "scan/scan.hpp"

namespace voxtane {

int run_scan_cli(std::ostream& out) {
    out << to_json(scan_hardware(ScanEnv{})).dump(2) << '\n';
    out.flush();
    return 0;
}

}  // namespace voxtane
