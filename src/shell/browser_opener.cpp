#include "shell/browser_opener.hpp"

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/glib_handles.hpp"

namespace voxtane {

namespace {

// In a sandbox the desktop's OpenURI portal starts the browser. It takes the
// request at once and says later whether a browser opened; with no browser it
// may first ask the user to pick a program. The page waits for the code that
// long, so past this the address is offered instead.
constexpr auto answer_limit = std::chrono::seconds(10);

constexpr const char* no_program = "the desktop found no program for this address";

// How long a launch's own thread keeps listening for an answer that the
// worker no longer waits for: a program chooser the user leaves open.
constexpr auto listen_limit = std::chrono::minutes(5);

// Set while a launch's thread is listening. A portal that never answers would
// otherwise keep one more thread for the whole listen limit with every press
// of "open again"; while one launch waits, the next is refused at once and the
// page offers the address instead.
std::atomic<bool> launch_listening{false};

constexpr const char* still_waiting = "the desktop has not yet answered the last request to open a browser";

// Shared by the waiting worker and the launch's thread, whose answer may come
// after the worker has stopped waiting.
struct Launch {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::optional<std::string> failure;
};

struct Listening {
    std::shared_ptr<Launch> launch;
    GMainLoop* loop;
};

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
    auto* listening = static_cast<Listening*>(data);
    GError* raw_error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri_finish(result, &raw_error);
    GErrorPtr error(raw_error);
    Launch& launch = *listening->launch;
    {
        std::lock_guard lock(launch.mutex);
        if (!launched) launch.failure = error ? error->message : no_program;
        launch.done = true;
        // Cleared before the worker can see the answer, so that its next
        // launch is never refused for this one.
        launch_listening = false;
    }
    launch.answered.notify_all();
    g_main_loop_quit(listening->loop);
}

gboolean on_listen_limit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

// Runs on a thread of its own, with a main context of its own: GIO's portal
// call first makes its proxy with a blocking D-Bus call, which must not hold
// up the window, and the answer arrives on the context the call started on.
void launch_and_listen(const std::string& address, const std::shared_ptr<Launch>& launch) {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    g_main_context_push_thread_default(context);
    GSource* limit = g_timeout_source_new_seconds(
        static_cast<guint>(std::chrono::duration_cast<std::chrono::seconds>(listen_limit).count()));
    g_source_set_callback(limit, on_listen_limit, loop, nullptr);
    g_source_attach(limit, context);
    Listening listening{launch, loop};
    g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, nullptr, on_launched, &listening);
    g_main_loop_run(loop);
    // Past the limit the launch is abandoned: its callback, which would
    // touch `listening`, can only run on this context, which nothing runs
    // again. What the pending call holds stays allocated.
    g_source_destroy(limit);
    g_source_unref(limit);
    g_main_context_pop_thread_default(context);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
}

}  // namespace

std::optional<std::string> open_in_default_browser(const std::string& address) {
    // GIO's blocking launch reports success as soon as the portal has taken
    // the request, before any browser is found. The asynchronous one waits
    // for the portal's answer. Outside a sandbox it answers once the browser
    // started.
    if (launch_listening.exchange(true)) return still_waiting;
    auto launch = std::make_shared<Launch>();
    try {
        std::thread([address, launch] {
            launch_and_listen(address, launch);
            std::lock_guard lock(launch->mutex);
            if (!launch->done) launch_listening = false;
        }).detach();
    } catch (const std::system_error& e) {
        launch_listening = false;
        return std::string("cannot start the launch: ") + e.what();
    }
    std::unique_lock lock(launch->mutex);
    if (!launch->answered.wait_for(lock, answer_limit, [&] { return launch->done; }))
        return "the desktop did not say within " + std::to_string(answer_limit.count()) + " s whether a browser opened";
    return launch->failure;
}

}  // namespace voxtane
