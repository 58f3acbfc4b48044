/*
 * Runs the Secret Service's unlock prompt on a detached thread with a main context of its own, and
 * reports its stage through a mutex-guarded value and a condition variable. show returns at once.
 * The thread subscribes to the prompt's Completed signal, watches the owner's bus name, and asks
 * the prompt to show itself with a bounded call. It then iterates its context until either
 * callback marks the end, while callers block in wait_until_shown or wait_for_answer until set
 * wakes them.
 */
#include "storage/keyring_prompt.hpp"

#include <functional>
#include <thread>

#include "common/glib_handles.hpp"
#include "storage/bounded_call.hpp"

namespace voxtane {

namespace {

constexpr const char* prompt_interface = "org.freedesktop.Secret.Prompt";

// Written by the callbacks on the prompt thread. dismissed starts true, so an end that brings no
// Completed signal counts as dismissed.
struct Watch {
    bool ended = false;
    bool dismissed = true;
};

void on_completed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                  gpointer data) {
    auto& watch = *static_cast<Watch*>(data);
    // A Completed signal of any other shape leaves dismissed TRUE, so only a well-formed answer of
    // false reports an unlock.
    gboolean dismissed = TRUE;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)"))) {
        GVariant* result = nullptr;
        g_variant_get(parameters, "(bv)", &dismissed, &result);
        if (result) g_variant_unref(result);
    }
    watch.dismissed = dismissed;
    watch.ended = true;
}

// A service that goes away while asking will never say how it ended.
void on_vanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<Watch*>(data)->ended = true;
}

KeyringPrompt::Stage run_prompt(GDBusConnection* connection, const std::string& owner, const std::string& path,
                                std::chrono::milliseconds time_limit, const std::function<void()>& shown) {
    // A fresh context is made thread-default before subscribing, so both callbacks are dispatched
    // only by this thread's iterations below.
    GMainContextPtr context(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    Watch watch;
    // Listening starts before the prompt is asked to show itself, so that a
    // quick answer cannot pass unheard.
    const guint subscription =
        g_dbus_connection_signal_subscribe(connection, owner.c_str(), prompt_interface, "Completed", path.c_str(),
                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_completed, &watch, nullptr);
    const guint name_watch = g_bus_watch_name_on_connection(connection, owner.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                            nullptr, on_vanished, &watch, nullptr);
    // No parent window is named: the page says what the dialog is for.
    auto asked = call_bounded(connection, owner.c_str(), path.c_str(), prompt_interface, "Prompt",
                              g_variant_new("(s)", ""), nullptr, time_limit);
    KeyringPrompt::Stage stage = KeyringPrompt::Stage::failed;
    if (asked) {
        // Stage open is published only once the service has accepted the Prompt call; a failed
        // call skips the wait and ends as failed.
        shown();
        while (!watch.ended) g_main_context_iteration(context.get(), TRUE);
        stage = watch.dismissed ? KeyringPrompt::Stage::dismissed : KeyringPrompt::Stage::unlocked;
    }
    g_bus_unwatch_name(name_watch);
    g_dbus_connection_signal_unsubscribe(connection, subscription);
    // Runs whatever is still queued on this context before it is popped and released.
    while (g_main_context_iteration(context.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context.get());
    return stage;
}

}  // namespace

std::shared_ptr<KeyringPrompt> KeyringPrompt::show(GDBusConnection* connection, std::string owner, std::string path,
                                                   std::chrono::milliseconds time_limit) {
    auto prompt = std::make_shared<KeyringPrompt>();
    // The thread keeps its own reference to the connection and a share of the prompt, so both
    // outlive the caller of show.
    GObjectPtr<GDBusConnection> held(G_DBUS_CONNECTION(g_object_ref(connection)));
    std::thread([prompt, held = std::move(held), owner = std::move(owner), path = std::move(path), time_limit] {
        const Stage ended = run_prompt(held.get(), owner, path, time_limit, [&] { prompt->set(Stage::open); });
        prompt->set(ended);
    }).detach();
    return prompt;
}

void KeyringPrompt::set(Stage stage) {
    {
        std::scoped_lock hold(m_mutex);
        m_stage = stage;
    }
    // Notifies after the mutex is released, so woken waiters can take it at once.
    m_changed.notify_all();
}

KeyringPrompt::Stage KeyringPrompt::wait_until_shown() {
    std::unique_lock hold(m_mutex);
    m_changed.wait(hold, [this] { return m_stage != Stage::opening; });
    return m_stage;
}

KeyringPrompt::Stage KeyringPrompt::wait_for_answer() {
    std::unique_lock hold(m_mutex);
    // Waits past both opening and open, so it returns only unlocked, dismissed or failed.
    m_changed.wait(hold, [this] { return m_stage != Stage::opening && m_stage != Stage::open; });
    return m_stage;
}

}  // namespace voxtane
