#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <thread>
#include <vector>

#include "shell/gtk_post_to_gui.hpp"

namespace voxtane::gui {
namespace {

// Runs the loop until `done` is set, or gives up after a generous bound so a
// broken poster fails the test instead of hanging it.
void run_loop_until(const bool& done) {
    struct Wait {
        const bool* done;
        gint64 deadline;
    } wait{&done, g_get_monotonic_time() + 20 * G_USEC_PER_SEC};
    g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
            const auto* state = static_cast<Wait*>(data);
            if (!*state->done && g_get_monotonic_time() < state->deadline) return G_SOURCE_CONTINUE;
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        &wait);
    gtk_main();
}

TEST(PostToGui, WorkPostedFromWorkersRunsOnTheLoopsThreadInTheOrderPosted) {
    const auto loop_thread = std::this_thread::get_id();
    std::vector<std::thread::id> ran_on;
    std::vector<int> order;
    bool done = false;

    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            post_to_gui([&, i] {
                ran_on.push_back(std::this_thread::get_id());
                order.push_back(i);
                done = order.size() == 3;
            });
    });
    worker.join();
    run_loop_until(done);

    ASSERT_TRUE(done);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (auto id : ran_on) EXPECT_EQ(id, loop_thread);
}

TEST(PostToGui, NeverRunsTheTaskInsideTheCallEvenOnTheLoopsOwnThread) {
    // The loop is not running, so the calling thread could take the context:
    // exactly the case where invoking instead of posting would run it inline.
    bool ran = false;
    post_to_gui([&] { ran = true; });
    EXPECT_FALSE(ran);
    run_loop_until(ran);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace voxtane::gui
