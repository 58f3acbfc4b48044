#pragma once
// The one JSON type of the program.

#include <nlohmann/json.hpp>

namespace voxtane {

// Member order matters on the bridge and in state.json, so every JSON value we
// build keeps insertion order.
using Json = nlohmann::ordered_json;

}  // namespace voxtane
