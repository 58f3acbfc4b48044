#pragma once
// What the site's commands share for the whole run: the link waiting for
// approval and the lock that orders every change of state.json. Nothing here
// is saved.

#include <mutex>
#include <optional>
#include <string>

#include "common/guarded.hpp"

namespace voxtane {

// The link waiting for the user's approval in the browser.
struct PendingLink {
    std::string device_code;
    std::string verification_url;
};

struct SiteState {
    Guarded<std::optional<PendingLink>> link;
    // Held around every load-change-save of state.json, never across a request or a scan.
    std::mutex state_lock;
};

}  // namespace voxtane
