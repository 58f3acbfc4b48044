#pragma once
// What the site's commands share for the whole run: the link waiting for
// approval and the state file, whose lock orders every change of state.json.
// Nothing here is saved.

#include <optional>
#include <string>

#include "common/guarded.hpp"
#include "storage/state_file.hpp"

namespace voxtane {

// The link waiting for the user's approval in the browser.
struct PendingLink {
    std::string device_code;
    std::string verification_url;
};

struct SiteState {
    Guarded<std::optional<PendingLink>> link;
    StateFile state_file;
};

}  // namespace voxtane
