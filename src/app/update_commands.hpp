#pragma once
// The two update commands, over a given facility setup (tests pass their own).

#include <vector>

#include "app/commands.hpp"
#include "update/update_check.hpp"

namespace voxtane::update {

[[nodiscard]] std::vector<Command> update_commands_for(UpdateSetup setup);

}  // namespace voxtane::update
