#include "shell/browser_opener.hpp"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/glib_handles.hpp"
#include "shell/gtk_post_to_gui.hpp"

namespace voxtane {

namespace {

// In a sandbox the desktop's OpenURI portal starts the browser. It takes the
// request at once and says later whether a browser opened; with no browser it
// may first ask the user to pick a program. The page waits for the code that
// long, so past this the address is offered instead.
constexpr auto answer_limit = std::chrono::seconds(10);

constexpr const char* no_program = "the desktop found no program for this address";

// Shared by the waiting worker and the GUI thread's answer, which may come
// after the worker has stopped waiting.
struct Launch {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::optional<std::string> failure;
};

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Launch>> held(static_cast<std::shared_ptr<Launch>*>(data));
    GError* raw_error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri_finish(result, &raw_error);
    GErrorPtr error(raw_error);
    Launch& launch = **held;
    {
        std::lock_guard lock(launch.mutex);
        if (!launched) launch.failure = error ? error->message : no_program;
        launch.done = true;
    }
    launch.answered.notify_all();
}

std::optional<std::string> launch_and_wait(const std::string& address) {
    // GIO's blocking launch reports success as soon as the portal has taken
    // the request, before any browser is found. The asynchronous one waits
    // for the portal's answer, and it must start on a thread whose main loop
    // runs: the GUI's. Outside a sandbox it answers once the browser started.
    auto launch = std::make_shared<Launch>();
    gui::post_to_gui([address, launch] {
        g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, nullptr, on_launched,
                                                new std::shared_ptr<Launch>(launch));
    });
    std::unique_lock lock(launch->mutex);
    if (!launch->answered.wait_for(lock, answer_limit, [&] { return launch->done; }))
        return "the desktop did not say within " + std::to_string(answer_limit.count()) + " s whether a browser opened";
    return launch->failure;
}

std::optional<std::string> launch_now(const std::string& address) {
    GError* raw_error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &raw_error)) return std::nullopt;
    GErrorPtr error(raw_error);
    return std::string(error ? error->message : no_program);
}

}  // namespace

std::optional<std::string> open_in_default_browser(const std::string& address) {
    // The GUI thread cannot wait for an answer that its own loop delivers.
    // Its callers make no claim that a page opened, so there the launch ends
    // once the desktop has taken it.
    if (g_main_context_is_owner(g_main_context_default())) return launch_now(address);
    return launch_and_wait(address);
}

}  // namespace voxtane
