/*
 * Supplies the shell commands for scanning, of which there are none.
 */
#include "shell/commands.hpp"

namespace voxtane {

std::vector<Command> scan_commands() {
    return {};
}

}  // namespace voxtane
