#pragma once
// Owning wrappers for the GLib, GTK and WebKit handles the shell keeps. Only
// "transfer full" results are adopted; borrowed pointers stay raw.

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace voxtane::gui {

template <auto Release>
struct ReleaseWith {
    void operator()(auto* handle) const { Release(handle); }
};

using GErrorPtr = std::unique_ptr<GError, ReleaseWith<g_error_free>>;
using GCharPtr = std::unique_ptr<gchar, ReleaseWith<g_free>>;
using GBytesPtr = std::unique_ptr<GBytes, ReleaseWith<g_bytes_unref>>;
using GOptionContextPtr = std::unique_ptr<GOptionContext, ReleaseWith<g_option_context_free>>;
template <class T>
using GObjectPtr = std::unique_ptr<T, ReleaseWith<g_object_unref>>;

}  // namespace voxtane::gui
