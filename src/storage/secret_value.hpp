#pragma once
// The GLib handles, and the libsecret value the secret store keeps.

#include <libsecret/secret.h>

#include "common/glib_handles.hpp"

namespace voxtane {

// Wipes the secret's memory when released.
using SecretValuePtr = std::unique_ptr<SecretValue, ReleaseWith<secret_value_unref>>;

}  // namespace voxtane
