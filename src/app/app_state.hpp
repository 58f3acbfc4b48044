#pragma once
// The state shared by every command for the whole run: exactly three members,
// each behind its own lock. Nothing here is saved. The site's two members live
// below this layer so that the site's functions can take them without seeing
// the command layer.

#include <future>
#include <memory>

#include "common/command_error.hpp"
#include "common/guarded.hpp"
#include "site/site_state.hpp"

namespace voxtane {

namespace update {
struct Release;  // a newer signed release found by the last update check
}

struct AppState : SiteState {
    // Held only while the slot's content is swapped, so waiting on it costs no
    // more than a task switch; the download itself runs outside it.
    Guarded<std::shared_ptr<const update::Release>> update;
    // The local state looked up as the program starts, while the window and
    // the web view are still being made, so that the page's first
    // get_local_pc_profile finds the keyring's answer ready instead of
    // waiting for it before its first drawing. Taken by that first call.
    Guarded<std::optional<std::shared_future<Result<Json>>>> early_local_state;
};

}  // namespace voxtane
