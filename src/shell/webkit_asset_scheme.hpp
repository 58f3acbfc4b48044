#pragma once
// Serves the embedded page under the program's own URI scheme.

#include <webkit2/webkit2.h>

namespace voxtane::gui {

// Answers every request for voxtane://app/... from the embedded assets.
void register_asset_scheme(WebKitWebContext* context);

}  // namespace voxtane::gui
