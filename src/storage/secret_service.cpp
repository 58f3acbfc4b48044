#include "storage/secret_service.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "common/app_identity.hpp"
#include "common/utf8.hpp"
#include "scan/scan_env.hpp"
#include "storage/bounded_call.hpp"
#include "storage/keyring_prompt.hpp"
#include "storage/secret_value.hpp"

namespace voxtane {

namespace {

constexpr const char* service_name = "org.freedesktop.secrets";
constexpr const char* service_path = "/org/freedesktop/secrets";
constexpr const char* service_interface = "org.freedesktop.Secret.Service";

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

SecretFailure failure_of(const CallError& error) {
    return {error.failure == CallFailure::absent ? SecretTrouble::no_service : SecretTrouble::unreadable,
            error.message};
}

SecretFailure unreadable(std::string message) {
    return {SecretTrouble::unreadable, std::move(message)};
}

GHashTablePtr attributes_of(const std::string& service, const std::string& username) {
    // The table borrows the strings; it never outlives the entry that owns them.
    GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("username"), const_cast<char*>(username.c_str()));
    return attributes;
}

GVariant* attributes_variant(const std::string& service, const std::string& username) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&builder, "{ss}", "service", service.c_str());
    g_variant_builder_add(&builder, "{ss}", "username", username.c_str());
    return g_variant_new("(a{ss})", &builder);
}

SecretResult<GObjectPtr<GDBusConnection>> session_bus() {
    auto result = run_bounded([](GCancellable* cancellable, GAsyncReadyCallback done,
                                 gpointer data) { g_bus_get(G_BUS_TYPE_SESSION, cancellable, done, data); },
                              secret_service_time_limit);
    if (!result) return std::unexpected(unreadable("the session bus did not answer"));
    GError* raw_error = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result.get(), &raw_error));
    GErrorPtr error(raw_error);
    // Without a session bus there is no Secret Service to ask.
    if (!bus) return std::unexpected(SecretFailure{SecretTrouble::no_service, call_error_of(error.get()).message});
    return bus;
}

SecretResult<GVariantPtr> call_service(GDBusConnection* bus, const char* method, GVariant* parameters,
                                       const char* reply_type) {
    auto reply = call_bounded(bus, service_name, service_path, service_interface, method, parameters,
                              G_VARIANT_TYPE(reply_type), secret_service_time_limit);
    if (!reply) return std::unexpected(failure_of(reply.error()));
    return std::move(*reply);
}

// The prompt that an earlier call left open, if any. A read that showed it and
// answered "asking" leaves it here for the next call to wait for, so that a
// second read does not ask the user a second time.
std::mutex open_prompt_mutex;
std::shared_ptr<KeyringPrompt> open_prompt;

// Waits for a prompt left open by an earlier call, and takes its answer.
std::optional<SecretFailure> settle_open_prompt() {
    std::shared_ptr<KeyringPrompt> prompt;
    {
        std::scoped_lock hold(open_prompt_mutex);
        prompt = open_prompt;
    }
    if (!prompt) return std::nullopt;
    const auto stage = prompt->wait_for_answer();
    {
        std::scoped_lock hold(open_prompt_mutex);
        if (open_prompt == prompt) open_prompt.reset();
    }
    if (stage == KeyringPrompt::Stage::unlocked) return std::nullopt;
    return unreadable("the keyring was not unlocked");
}

// Unlocks the service's objects at `paths` ("ao"), asking the user for the
// keyring's password when the service wants a prompt.
SecretResult<void> unlock(GDBusConnection* bus, GVariant* paths, PromptPolicy policy) {
    auto reply = call_service(bus, "Unlock", g_variant_new_tuple(&paths, 1), "(aoo)");
    if (!reply) return std::unexpected(reply.error());
    const gchar* prompt_path = nullptr;
    g_variant_get(reply->get(), "(@ao&o)", nullptr, &prompt_path);
    if (std::string_view(prompt_path) == "/") return {};

    // The prompt's answer comes as a signal from the service's own connection.
    auto owner =
        call_bounded(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                     g_variant_new("(s)", service_name), G_VARIANT_TYPE("(s)"), secret_service_time_limit);
    if (!owner) return std::unexpected(failure_of(owner.error()));
    const gchar* owner_name = nullptr;
    g_variant_get(owner->get(), "(&s)", &owner_name);

    auto prompt = KeyringPrompt::show(bus, owner_name, prompt_path, secret_service_time_limit);
    {
        std::scoped_lock hold(open_prompt_mutex);
        open_prompt = prompt;
    }
    auto stage = prompt->wait_until_shown();
    if (stage == KeyringPrompt::Stage::open && policy == PromptPolicy::report)
        return std::unexpected(SecretFailure{SecretTrouble::asking, "the keyring is asking for its password"});
    if (auto settled = settle_open_prompt()) return std::unexpected(*settled);
    return {};
}

struct FoundPaths {
    GVariantPtr unlocked;  // "ao"
    GVariantPtr locked;    // "ao"
};

SecretResult<FoundPaths> search(GDBusConnection* bus, const std::string& service, const std::string& username) {
    auto reply = call_service(bus, "SearchItems", attributes_variant(service, username), "(aoao)");
    if (!reply) return std::unexpected(reply.error());
    FoundPaths found;
    found.unlocked.reset(g_variant_get_child_value(reply->get(), 0));
    found.locked.reset(g_variant_get_child_value(reply->get(), 1));
    return found;
}

// What one libsecret call gave: `failed` with the service's reason (if it gave
// one), or success with the secret for a lookup.
struct CallOutcome {
    bool failed = false;
    bool timed_out = false;
    GErrorPtr error;
    SecretValuePtr value;
};

SecretFailure failure_of(const CallOutcome& outcome) {
    if (outcome.timed_out) return unreadable("the secret store did not answer");
    return failure_of(call_error_of(outcome.error.get()));
}

// In a Flatpak (or Snap) sandbox libsecret keeps its items in a keyring file
// of the app's own (~/.var/app/<id>/data/keyrings/), encrypted with a key that
// the desktop's Secret portal hands out, and the Secret Service's own bus name
// is out of the sandbox's reach. There the service's calls (search, unlock,
// the default alias) are left out and libsecret alone is asked; without the
// portal it asks the service, which is not there, as on a desktop without one.
// The test is libsecret's own: the sandbox's info file, or a Snap's name.
bool libsecret_alone() {
    return this_process_placement() == Placement::flatpak || g_getenv("SNAP_NAME") != nullptr;
}

// Whether a daemon serves the service's name on the bus now.
bool a_daemon_serves_the_name(GDBusConnection* bus) {
    auto reply =
        call_bounded(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                     g_variant_new("(s)", service_name), G_VARIANT_TYPE("(b)"), std::chrono::milliseconds(1000));
    if (!reply) return false;
    gboolean has_owner = FALSE;
    g_variant_get(reply->get(), "(b)", &has_owner);
    return has_owner;
}

// libsecret shares one connection to the service across the process, bound
// to the daemon that answered first, which it goes on addressing by that
// daemon's own bus name. When the daemon goes away (it crashed, the session's
// keyring was restarted) every later call would still go to it and fail, even
// once another daemon serves the name, and the PC would count as unlinked
// until the program restarts. So after a failure, when a daemon serves the
// name now, the connection is dropped and the call made once more over a new
// one. (A service that is merely slow or absent is not asked twice.)
//
// In the sandbox the first call asks the Secret portal for the keyring file's
// key. libsecret before 0.21 listens for the portal's answer only once the
// request's reply has reached the calling thread, and an answer that comes
// sooner is lost: the call then waits for ever (and cancelling it blocks the
// thread, as libsecret disconnects its handler from inside it). Such a call
// is abandoned, not cancelled, and asked once more, which asks the portal
// again.
CallOutcome call_libsecret(GDBusConnection* bus, const std::function<CallOutcome()>& call) {
    CallOutcome outcome = call();
    if (libsecret_alone()) return outcome.timed_out ? call() : std::move(outcome);
    if (!outcome.failed || outcome.timed_out || !a_daemon_serves_the_name(bus)) return outcome;
    secret_service_disconnect();
    return call();
}

template <class Finish>
CallOutcome run_libsecret(const AsyncStart& start, Finish finish) {
    CallOutcome outcome;
    auto result =
        run_bounded(start, secret_service_time_limit, libsecret_alone() ? AtTimeLimit::abandon : AtTimeLimit::cancel);
    if (!result) {
        outcome.failed = outcome.timed_out = true;
        return outcome;
    }
    finish(result.get(), outcome);
    return outcome;
}

}  // namespace

SecretEntry::SecretEntry(std::string service, std::string username)
    : m_service(std::move(service)), m_username(std::move(username)) {}

SecretResult<std::optional<std::string>> SecretEntry::secret(PromptPolicy policy) const {
    auto bus = session_bus();
    if (!bus) return std::unexpected(bus.error());
    if (auto settled = settle_open_prompt()) return std::unexpected(*settled);

    // Look first without unlocking anything: libsecret would unlock a locked
    // item by its own prompt, which it neither reports nor lets be bounded.
    for (int attempt = 0; !libsecret_alone(); ++attempt) {
        auto found = search(bus->get(), m_service, m_username);
        if (!found) return std::unexpected(found.error());
        if (g_variant_n_children(found->unlocked.get()) > 0) break;
        if (g_variant_n_children(found->locked.get()) == 0) return std::nullopt;
        if (attempt > 0) return std::unexpected(unreadable("the keyring stayed locked"));
        if (auto unlocked = unlock(bus->get(), found->locked.get(), policy); !unlocked)
            return std::unexpected(unlocked.error());
    }

    auto attributes = attributes_of(m_service, m_username);
    auto outcome = call_libsecret(bus->get(), [&] {
        return run_libsecret(
            [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
                secret_password_lookupv(&device_token_schema(), attributes.get(), cancellable, done, data);
            },
            [](GAsyncResult* result, CallOutcome& lookup) {
                GError* raw_error = nullptr;
                lookup.value.reset(secret_password_lookup_binary_finish(result, &raw_error));
                lookup.error.reset(raw_error);
                // The search found the item unlocked: libsecret not finding it
                // is a failure too, as when it still talks to a daemon that is gone.
                lookup.failed = raw_error != nullptr || !lookup.value;
            });
    });
    // Still none after that: the item went between the search and the read.
    if (outcome.failed && !outcome.timed_out && !outcome.error) return std::nullopt;
    if (outcome.failed) return std::unexpected(failure_of(outcome));

    gsize length = 0;
    const gchar* bytes = secret_value_get(outcome.value.get(), &length);
    std::string text(bytes, length);
    if (!is_valid_utf8(text)) return std::unexpected(unreadable("the stored secret is not UTF-8 text"));
    return text;
}

SecretResult<void> SecretEntry::set_secret(const std::string& secret) const {
    auto bus = session_bus();
    if (!bus) return std::unexpected(bus.error());
    if (auto settled = settle_open_prompt()) return std::unexpected(*settled);
    // The item goes into the default collection, which must be open first.
    if (!libsecret_alone()) {
        auto alias = call_service(bus->get(), "ReadAlias", g_variant_new("(s)", "default"), "(o)");
        if (!alias) return std::unexpected(alias.error());
        const gchar* collection = nullptr;
        g_variant_get(alias->get(), "(&o)", &collection);
        if (std::string_view(collection) != "/") {
            const gchar* paths[] = {collection};
            if (auto unlocked = unlock(bus->get(), g_variant_new_objv(paths, 1), PromptPolicy::wait); !unlocked)
                return std::unexpected(unlocked.error());
        }
    }

    auto attributes = attributes_of(m_service, m_username);
    SecretValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    auto outcome = call_libsecret(bus->get(), [&] {
        return run_libsecret(
            [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
                secret_password_storev_binary(&device_token_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                              item_label.c_str(), value.get(), cancellable, done, data);
            },
            [](GAsyncResult* result, CallOutcome& store) {
                GError* raw_error = nullptr;
                store.failed = !secret_password_store_finish(result, &raw_error);
                store.error.reset(raw_error);
            });
    });
    if (outcome.failed) return std::unexpected(failure_of(outcome));
    return {};
}

SecretResult<void> SecretEntry::remove() const {
    auto bus = session_bus();
    if (!bus) return std::unexpected(bus.error());
    if (auto settled = settle_open_prompt()) return std::unexpected(*settled);
    if (!libsecret_alone()) {
        auto found = search(bus->get(), m_service, m_username);
        if (!found) return std::unexpected(found.error());
        // A locked item cannot be deleted.
        if (g_variant_n_children(found->locked.get()) > 0) {
            if (auto unlocked = unlock(bus->get(), found->locked.get(), PromptPolicy::wait); !unlocked)
                return std::unexpected(unlocked.error());
        }
    }

    auto attributes = attributes_of(m_service, m_username);
    auto outcome = call_libsecret(bus->get(), [&] {
        return run_libsecret(
            [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
                secret_password_clearv(&device_token_schema(), attributes.get(), cancellable, done, data);
            },
            [](GAsyncResult* result, CallOutcome& clear) {
                GError* raw_error = nullptr;
                // FALSE without an error only means that there was nothing to remove.
                secret_password_clear_finish(result, &raw_error);
                clear.error.reset(raw_error);
                clear.failed = raw_error != nullptr;
            });
    });
    if (outcome.failed) return std::unexpected(failure_of(outcome));
    return {};
}

}  // namespace voxtane
