#include "shell/gtk_post_to_gui.hpp"

#include <glib.h>

namespace voxtane::gui {

void post_to_gui(std::function<void()> task) {
    // An idle source always runs on the loop that owns the default context.
    // g_main_context_invoke would instead run the task right here whenever the
    // calling thread can acquire the context, e.g. before the loop has started.
    using Task = std::function<void()>;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

}  // namespace voxtane::gui
