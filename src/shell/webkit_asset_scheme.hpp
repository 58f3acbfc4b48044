#pragma once
// Serves the embedded page under the program's own URI scheme.

#include <webkit2/webkit2.h>

#include "shell/webkit_command_bridge.hpp"

namespace voxtane::gui {

// Answers every request for voxtane://app/...: the page's calls through
// `bridge`, which must live as long as the context, and everything else from
// the embedded assets.
void register_asset_scheme(WebKitWebContext* context, CommandBridge& bridge);

}  // namespace voxtane::gui
