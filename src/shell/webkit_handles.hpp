#pragma once
// Owning handles for WebKit values, each released by the function its API
// names, as common/glib_handles.hpp does for GLib's.

#include <webkit2/webkit2.h>

#include <memory>

#include "common/release_with.hpp"

namespace voxtane::gui {

using WebKitApplicationInfoPtr = std::unique_ptr<WebKitApplicationInfo, ReleaseWith<webkit_application_info_unref>>;
using WebKitUserScriptPtr = std::unique_ptr<WebKitUserScript, ReleaseWith<webkit_user_script_unref>>;

}  // namespace voxtane::gui
