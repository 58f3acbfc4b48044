/*
 * Supplies no site commands: the list it returns is empty.
 */
#include "shell/commands.hpp"

namespace voxtane {

std::vector<Command> site_commands() {
    return {};
}

}  // namespace voxtane
