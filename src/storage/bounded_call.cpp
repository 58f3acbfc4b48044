#include "storage/bounded_call.hpp"

namespace voxtane {

namespace {

// How long a cancelled call gets to end with its "cancelled" error before it
// is given up.
constexpr auto cancel_grace = std::chrono::seconds{1};

struct Waiting {
    GAsyncResult* result = nullptr;
    bool given_up = false;
};

gboolean cancel_call(gpointer cancellable) {
    g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
    return G_SOURCE_REMOVE;
}

gboolean give_up(gpointer waiting) {
    static_cast<Waiting*>(waiting)->given_up = true;
    return G_SOURCE_REMOVE;
}

GSourcePtr attach_timer(GMainContext* context, std::chrono::milliseconds after, GSourceFunc callback, gpointer data) {
    GSourcePtr timer(g_timeout_source_new(static_cast<guint>(after.count())));
    g_source_set_callback(timer.get(), callback, data, nullptr);
    g_source_attach(timer.get(), context);
    return timer;
}

}  // namespace

GObjectPtr<GAsyncResult> run_bounded(const AsyncStart& start, std::chrono::milliseconds time_limit,
                                     AtTimeLimit at_limit) {
    // The context is never released, only left: a call given up may still
    // hold sources on it, and they must never run against this stack frame.
    // It is small, and only a service that ignores cancellation leaves one.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);

    const bool cancels = at_limit == AtTimeLimit::cancel;
    GObjectPtr<GCancellable> cancellable(cancels ? g_cancellable_new() : nullptr);
    auto* waiting = new Waiting;
    GSourcePtr cancel_timer = cancels ? attach_timer(context, time_limit, cancel_call, cancellable.get()) : nullptr;
    GSourcePtr give_up_timer =
        attach_timer(context, cancels ? time_limit + cancel_grace : time_limit, give_up, waiting);

    start(
        cancellable.get(),
        [](GObject*, GAsyncResult* finished, gpointer out) {
            static_cast<Waiting*>(out)->result = static_cast<GAsyncResult*>(g_object_ref(finished));
        },
        waiting);
    while (!waiting->result && !waiting->given_up) g_main_context_iteration(context, TRUE);

    cancel_timer.reset();
    give_up_timer.reset();
    GObjectPtr<GAsyncResult> result(waiting->result);
    if (result) {
        // Finished calls leave clean-up work queued on the context; run it, or
        // what it would free is lost with the context.
        while (g_main_context_iteration(context, FALSE)) {
        }
        delete waiting;
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    } else {
        // The abandoned call keeps `waiting` as its callback's target; both
        // stay, unreachable, with the context that will never run them.
        g_main_context_pop_thread_default(context);
    }
    return result;
}

CallError call_error_of(const GError* error) {
    if (!error) return {CallFailure::refused, "the secret store gave no reason"};
    const std::string message = error->message;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT))
        return {CallFailure::timed_out, message};
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_EXEC_FAILED) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED) ||
        // No bus to connect to at all; an error the service sent by a name
        // GLib does not know comes as G_IO_ERROR_DBUS_ERROR, and is a refusal.
        (error->domain == G_IO_ERROR && error->code != G_IO_ERROR_DBUS_ERROR))
        return {CallFailure::absent, message};
    return {CallFailure::refused, message};
}

std::expected<GVariantPtr, CallError> call_bounded(GDBusConnection* connection, const char* destination,
                                                   const char* path, const char* interface, const char* method,
                                                   GVariant* parameters, const GVariantType* reply_type,
                                                   std::chrono::milliseconds time_limit) {
    GVariantPtr owned_parameters(parameters ? g_variant_ref_sink(parameters) : nullptr);
    auto result = run_bounded(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            g_dbus_connection_call(connection, destination, path, interface, method, owned_parameters.get(), reply_type,
                                   G_DBUS_CALL_FLAGS_NONE, static_cast<int>(time_limit.count()), cancellable, done,
                                   data);
        },
        time_limit);
    if (!result) return std::unexpected(CallError{CallFailure::timed_out, "the secret store did not answer"});
    GError* raw_error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(connection, result.get(), &raw_error));
    GErrorPtr error(raw_error);
    if (!reply) return std::unexpected(call_error_of(error.get()));
    return reply;
}

}  // namespace voxtane
