#pragma once
// The state shared by every command for the whole run: exactly three members,
// each behind its own lock. Nothing here is saved.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/guarded.hpp"

namespace voxtane {

// The link waiting for the user's approval in the browser.
struct PendingLink {
    std::string device_code;
    std::string verification_url;
};

namespace update {
struct Release;  // a newer signed release found by the last update check
}

struct AppState {
    Guarded<std::optional<PendingLink>> link;
    // Held around every load-change-save of state.json, never across a request or a scan.
    std::mutex state_lock;
    // Held only while the slot's content is swapped, so waiting on it costs no
    // more than a task switch; the download itself runs outside it.
    Guarded<std::shared_ptr<const update::Release>> update;
};

}  // namespace voxtane
