#include "shell/gtk_desktop_app.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "common/app_identity.hpp"
#include "app/assets.hpp"
#include "shell/browser_opener.hpp"
#include "app/commands.hpp"
#include "shell/gtk_main_window.hpp"
#include "shell/gtk_post_to_gui.hpp"
#include "app/task_runner.hpp"
#include "shell/webkit_app_view.hpp"
#include "shell/window_settings.hpp"
#include "storage/data_folder.hpp"

namespace voxtane::gui {

namespace {

// Every change is on disk by the time a command answers, so nothing is left to
// save. Running tasks are abandoned rather than joined: a request blocked on
// the network must not hold the closed window's process open.
[[noreturn]] void end_process_now() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(0);
}

std::string display_failure_reason() {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const gchar* named = gdk_get_display_arg_name();
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!named) named = g_getenv("DISPLAY");
    if (!named || !*named) return "cannot open a display: no display is set (DISPLAY is empty or unset)";
    return "cannot open display " + std::string(named);
}

// Runs once the window exists and before the page loads. Neither step can stop
// the start: a data folder that cannot be made only leaves the token store
// without its fallback file.
void run_setup_hook() {
    init_token_folder();
    if (GtkWindow* window = find_window(main_window_label))
        gtk_window_set_title(window, std::string(platform_name).c_str());
}

void on_view_close(WebKitWebView*, gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace

int run_desktop_app(const DesktopOptions& options) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << "error while running the desktop app: " << display_failure_reason() << '\n';
        return 101;
    }
    gtk_window_set_default_icon_name(std::string(application_id).c_str());

    // These live until the process ends; it never returns from here normally.
    AppState state;
    BlockingWorker blocking;
    CommandContext context{state, open_in_default_browser, blocking};
    Dispatcher dispatcher(command_table(), context, start_detached_task, post_to_gui);

    WebKitWebView* view = create_app_view(dispatcher, options.automation);
    GtkWindow* window = create_main_window(GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { end_process_now(); }), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);

    run_setup_hook();
    webkit_web_view_load_uri(view, std::string(start_address).c_str());
    gtk_widget_show_all(GTK_WIDGET(window));
    gtk_widget_grab_focus(GTK_WIDGET(view));
    gtk_main();
    end_process_now();
}

}  // namespace voxtane::gui
