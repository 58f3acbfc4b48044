/*
 * Gives the list of update commands, which here is always empty.
 */
#include "shell/commands.hpp"

namespace voxtane {

std::vector<Command> update_commands() {
    return {};
}

}  // namespace voxtane
