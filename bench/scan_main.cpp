// Prints this machine's snapshot exactly as `voxtane-pc-check --scan` does.
#include <iostream>

#include "scan/scan_cli.hpp"

int main() {
    return voxtane::run_scan_cli(std::cout);
}
