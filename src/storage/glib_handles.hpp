#pragma once
// Owning handles for the GLib and libsecret values the secret store uses,
// each released by the function its API names.

#include <glib-object.h>
#include <libsecret/secret.h>

#include <memory>

namespace voxtane {

template <auto Release>
struct ReleaseWith {
    void operator()(auto* handle) const { Release(handle); }
};

using GErrorPtr = std::unique_ptr<GError, ReleaseWith<g_error_free>>;
using GHashTablePtr = std::unique_ptr<GHashTable, ReleaseWith<g_hash_table_unref>>;
using GMainContextPtr = std::unique_ptr<GMainContext, ReleaseWith<g_main_context_unref>>;
template <class T>
using GObjectPtr = std::unique_ptr<T, ReleaseWith<g_object_unref>>;
// Wipes the secret's memory when released.
using SecretValuePtr = std::unique_ptr<SecretValue, ReleaseWith<secret_value_unref>>;

// An attached source stays alive in its context until destroyed, so release
// detaches it first; otherwise its callback could outlive what it points at.
inline void destroy_source(GSource* source) {
    g_source_destroy(source);
    g_source_unref(source);
}
using GSourcePtr = std::unique_ptr<GSource, ReleaseWith<destroy_source>>;

}  // namespace voxtane
