/*
 * Supplies the shell with the storage commands, an empty list.
 */
#include "shell/commands.hpp"

namespace voxtane {

std::vector<Command> storage_commands() {
    return {};
}

}  // namespace voxtane
