#pragma once
// Owning handles for GLib values, each released by the function its API
// names. Only "transfer full" results are adopted; borrowed pointers stay raw.

#include <glib-object.h>
#include <glib.h>

#include <memory>

#include "common/release_with.hpp"

namespace voxtane {

using GErrorPtr = std::unique_ptr<GError, ReleaseWith<g_error_free>>;
using GCharPtr = std::unique_ptr<gchar, ReleaseWith<g_free>>;
using GBytesPtr = std::unique_ptr<GBytes, ReleaseWith<g_bytes_unref>>;
using GHashTablePtr = std::unique_ptr<GHashTable, ReleaseWith<g_hash_table_unref>>;
using GMainContextPtr = std::unique_ptr<GMainContext, ReleaseWith<g_main_context_unref>>;
using GOptionContextPtr = std::unique_ptr<GOptionContext, ReleaseWith<g_option_context_free>>;
using GUriPtr = std::unique_ptr<GUri, ReleaseWith<g_uri_unref>>;
using GVariantPtr = std::unique_ptr<GVariant, ReleaseWith<g_variant_unref>>;
// The list only; its items stay as they were.
using GListPtr = std::unique_ptr<GList, ReleaseWith<g_list_free>>;
template <class T>
using GObjectPtr = std::unique_ptr<T, ReleaseWith<g_object_unref>>;

// An attached source stays alive in its context until destroyed, so release
// detaches it first; otherwise its callback could outlive what it points at.
inline void destroy_source(GSource* source) {
    g_source_destroy(source);
    g_source_unref(source);
}
using GSourcePtr = std::unique_ptr<GSource, ReleaseWith<destroy_source>>;

}  // namespace voxtane
