// The command bridge in a real web view on the embedded page. The request
// WebKit hands the bridge for a call may only be released on the GUI thread;
// the bridge aborts otherwise in this build, so a worker left holding the last
// reference ends this test program.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/assets.hpp"
#include "common/glib_handles.hpp"
#include "shell/gtk_post_to_gui.hpp"
#include "shell/webkit_app_view.hpp"
#include "support/env_guard.hpp"
#include "support/temp_tree.hpp"

namespace voxtane::gui {
namespace {

// Turns the loop until `done` answers true, or gives up after a generous bound
// so that a broken bridge fails the test instead of hanging it.
template <class Done>
bool run_loop_until(Done done) {
    const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return done();
}

// Set on the GUI thread once an answer has been delivered and let go of there.
class Delivery {
public:
    void mark() {
        {
            std::scoped_lock hold(m_mutex);
            m_delivered = true;
        }
        m_changed.notify_all();
    }
    void wait() {
        std::unique_lock hold(m_mutex);
        m_changed.wait_for(hold, std::chrono::seconds(30), [this] { return m_delivered; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_delivered = false;
};

TEST(CommandBridge, AnAsyncAnswerReachesThePageAndItsReplyIsLetGoOnTheGuiThread) {
    test_support::TempTree tree;
    test_support::EnvGuard env;
    env.set("XDG_DATA_HOME", tree.path("data").string()).set("XDG_CACHE_HOME", tree.path("cache").string());

    AppState state;
    BlockingWorker blocking;
    CommandContext context{state, [](const std::string&) { return std::optional<std::string>(); }, blocking};
    std::vector<Command> table = {
        {"later", CommandKind::async, {}, [](CommandContext&, const Json&) -> Result<Json> { return Json(42); }},
    };
    Delivery delivery;
    // Joined when the test ends, however it ends.
    std::vector<std::jthread> workers;
    // Each worker outlives the delivery of its answer: it lets go of its task
    // only after the GUI thread has answered the page and dropped the answer,
    // so anything the task still held would be released on the worker.
    auto start_task = [&](std::function<void()> task) {
        workers.emplace_back([task = std::move(task), &delivery]() mutable {
            task();
            delivery.wait();
            task = nullptr;
        });
    };
    auto post = [&](std::function<void()> work) {
        post_to_gui([work = std::move(work), &delivery]() mutable {
            work();
            work = nullptr;
            delivery.mark();
        });
    };
    Dispatcher dispatcher(table, context, start_task, post);

    WebKitWebView* view = create_app_view(dispatcher, Automation::off);
    GtkWidget* window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    bool loaded = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                     }),
                     &loaded);
    webkit_web_view_load_uri(view, std::string(start_address).c_str());
    ASSERT_TRUE(run_loop_until([&] { return loaded; }));

    struct Outcome {
        bool done = false;
        std::string text;
    } outcome;
    webkit_web_view_call_async_javascript_function(
        view, "return JSON.stringify(await window.voxtane.invoke('later'));", -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            GError* failure = nullptr;
            GObjectPtr<JSCValue> value(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &failure));
            GErrorPtr error(failure);
            if (error) {
                out->text = std::string("error: ") + error->message;
            } else {
                GCharPtr text(jsc_value_to_string(value.get()));
                out->text = text.get();
            }
            out->done = true;
        },
        &outcome);
    ASSERT_TRUE(run_loop_until([&] { return outcome.done; }));
    EXPECT_EQ(outcome.text, "42");

    EXPECT_EQ(workers.size(), 1u);
    for (auto& worker : workers) worker.join();
    gtk_widget_destroy(window);
}

}  // namespace
}  // namespace voxtane::gui
