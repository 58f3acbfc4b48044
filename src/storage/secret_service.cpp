#include "storage/secret_service.hpp"

#include <functional>
#include <utility>

#include "common/app_identity.hpp"
#include "common/utf8.hpp"
#include "storage/secret_value.hpp"

namespace voxtane {

namespace {

// Only the two attributes take part in matching, not the schema's name, so an
// item that another client stored under the same service and username is ours.
const SecretSchema& device_token_schema() {
    static const SecretSchema schema = [] {
        SecretSchema built{};
        built.name = "com.voxtane.pccheck.DeviceToken";
        built.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        built.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        built.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return built;
    }();
    return schema;
}

const std::string item_label = std::string(product_name) + " device token";

std::string message_of(const GErrorPtr& error) {
    return error ? std::string(error->message) : std::string("the secret store gave no reason");
}

GHashTablePtr attributes_of(const std::string& service, const std::string& username) {
    // The table borrows the strings; it never outlives the entry that owns them.
    GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("username"), const_cast<char*>(username.c_str()));
    return attributes;
}

using AsyncStart = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

// Runs one asynchronous libsecret call to its end on a private main context,
// cancelling it when the time limit passes. libsecret's own blocking calls
// would wait as long as the bus lets a method call run.
GObjectPtr<GAsyncResult> run_bounded(const AsyncStart& start,
                                     std::chrono::seconds time_limit = secret_service_time_limit) {
    GMainContextPtr context(g_main_context_new());
    g_main_context_push_thread_default(context.get());

    GObjectPtr<GCancellable> cancellable(g_cancellable_new());
    GSourcePtr timer(g_timeout_source_new_seconds(static_cast<guint>(time_limit.count())));
    g_source_set_callback(
        timer.get(),
        [](gpointer data) -> gboolean {
            g_cancellable_cancel(static_cast<GCancellable*>(data));
            return G_SOURCE_REMOVE;
        },
        cancellable.get(), nullptr);
    g_source_attach(timer.get(), context.get());

    GAsyncResult* result = nullptr;
    start(
        cancellable.get(),
        [](GObject*, GAsyncResult* finished, gpointer out) {
            *static_cast<GAsyncResult**>(out) = static_cast<GAsyncResult*>(g_object_ref(finished));
        },
        &result);
    // A cancelled call still completes, with a "cancelled" error.
    while (!result) g_main_context_iteration(context.get(), TRUE);

    timer.reset();
    // Finished calls leave clean-up work queued on the context; run it, or
    // what it would free is lost with the context.
    while (g_main_context_iteration(context.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context.get());
    return GObjectPtr<GAsyncResult>(result);
}

// What one call to the service gave: `failed` with the service's reason (if
// it gave one), or success with the secret for a lookup.
struct CallOutcome {
    bool failed = false;
    GErrorPtr error;
    SecretValuePtr value;
};

std::string owned_text(gchar* text) {
    GCharPtr owned(text);
    return owned ? owned.get() : "";
}

// Whether libsecret's shared connection is bound to a daemon other than the
// one that holds the service's name on the bus now (or to one when none does).
bool bound_to_a_gone_daemon() {
    // Answered at once when the shared connection exists; bounded like every
    // other call when it must be made, so the check cannot outlast the call.
    auto result = run_bounded([](GCancellable* cancellable, GAsyncReadyCallback done,
                                 gpointer data) { secret_service_get(SECRET_SERVICE_NONE, cancellable, done, data); },
                              std::chrono::seconds(1));
    GError* raw_error = nullptr;
    GObjectPtr<SecretService> service(secret_service_get_finish(result.get(), &raw_error));
    GErrorPtr error(raw_error);
    if (!service) return false;
    GDBusProxy* proxy = G_DBUS_PROXY(service.get());
    const std::string bound = owned_text(g_dbus_proxy_get_name_owner(proxy));
    GVariantPtr reply(g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(proxy), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", g_dbus_proxy_get_name(proxy)), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr));
    std::string current;
    if (reply) {
        const gchar* name = nullptr;
        g_variant_get(reply.get(), "(&s)", &name);
        current = name;
    }
    return bound != current;
}

// libsecret shares one connection to the service across the process, bound
// to the daemon that answered first; it would only hear of that daemon's end
// on the main context that was current when the connection was made, which
// here is a private one that is gone. When the daemon goes away (it crashed,
// the session's keyring was restarted) every later call would still go to it
// and fail, even once another daemon serves the name, and the PC would count
// as unlinked until the program restarts. So after a failure the bus is asked
// who serves the name now; when that is not the daemon the connection is bound
// to, the connection is dropped and the call made once more over a new one.
// (A service that is merely slow or absent is not asked twice.)
CallOutcome call_service(const std::function<CallOutcome()>& call) {
    CallOutcome outcome = call();
    if (!outcome.failed || !bound_to_a_gone_daemon()) return outcome;
    secret_service_disconnect();
    return call();
}

}  // namespace

SecretEntry::SecretEntry(std::string service, std::string username)
    : m_service(std::move(service)), m_username(std::move(username)) {}

std::expected<std::optional<std::string>, std::string> SecretEntry::secret() const {
    auto attributes = attributes_of(m_service, m_username);
    auto outcome = call_service([&] {
        auto result = run_bounded([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_lookupv(&device_token_schema(), attributes.get(), cancellable, done, data);
        });
        CallOutcome lookup;
        GError* raw_error = nullptr;
        lookup.value.reset(secret_password_lookup_binary_finish(result.get(), &raw_error));
        lookup.error.reset(raw_error);
        lookup.failed = raw_error != nullptr;
        return lookup;
    });
    if (outcome.failed) return std::unexpected(message_of(outcome.error));
    if (!outcome.value) return std::nullopt;

    gsize length = 0;
    const gchar* bytes = secret_value_get(outcome.value.get(), &length);
    std::string text(bytes, length);
    if (!is_valid_utf8(text)) return std::unexpected(std::string("the stored secret is not UTF-8 text"));
    return text;
}

std::expected<void, std::string> SecretEntry::set_secret(const std::string& secret) const {
    auto attributes = attributes_of(m_service, m_username);
    SecretValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    auto outcome = call_service([&] {
        auto result = run_bounded([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_storev_binary(&device_token_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                          item_label.c_str(), value.get(), cancellable, done, data);
        });
        CallOutcome store;
        GError* raw_error = nullptr;
        store.failed = !secret_password_store_finish(result.get(), &raw_error);
        store.error.reset(raw_error);
        return store;
    });
    if (outcome.failed) return std::unexpected(message_of(outcome.error));
    return {};
}

std::expected<void, std::string> SecretEntry::remove() const {
    auto attributes = attributes_of(m_service, m_username);
    auto outcome = call_service([&] {
        auto result = run_bounded([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_clearv(&device_token_schema(), attributes.get(), cancellable, done, data);
        });
        CallOutcome clear;
        GError* raw_error = nullptr;
        // FALSE without an error only means that there was nothing to remove.
        secret_password_clear_finish(result.get(), &raw_error);
        clear.error.reset(raw_error);
        clear.failed = raw_error != nullptr;
        return clear;
    });
    if (outcome.failed) return std::unexpected(message_of(outcome.error));
    return {};
}

}  // namespace voxtane
