#include "shell/gtk_desktop_app.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "app/assets.hpp"
#include "app/commands.hpp"
#include "app/task_runner.hpp"
#include "common/app_identity.hpp"
#include "common/glib_handles.hpp"
#include "shell/browser_opener.hpp"
#include "shell/gtk_main_window.hpp"
#include "shell/gtk_post_to_gui.hpp"
#include "shell/gtk_window_memory.hpp"
#include "shell/gtk_window_shortcuts.hpp"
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

// However the window goes (its close button, Ctrl+W, Ctrl+Q, a script's
// window.close()), its size is written before the process ends.
void on_window_destroy(GtkWidget*, gpointer memory) {
    static_cast<const WindowMemory*>(memory)->save();
    end_process_now();
}

void on_view_close(WebKitWebView*, gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
}

// Starts reading the state file and the keyring on a worker as it is made:
// placed before the web view, it runs while WebKit starts, and the page's
// first get_local_pc_profile finds the answer ready.
struct EarlyLookup {
    explicit EarlyLookup(AppState& state) { look_up_local_state_early(state, start_detached_task); }
};

// What the first activation builds. It lives until the process ends: the
// window's closing ends the process without unwinding.
struct Running {
    explicit Running(const DesktopOptions& options)
        : context{state, open_in_default_browser, blocking},
          dispatcher(command_table(), context, start_detached_task, post_to_gui),
          early(state),
          view(create_app_view(dispatcher, options.automation)),
          window(create_main_window(GTK_WIDGET(view))),
          memory(window) {}

    AppState state;
    BlockingWorker blocking;
    CommandContext context;
    Dispatcher dispatcher;
    EarlyLookup early;
    WebKitWebView* view;
    GtkWindow* window;
    WindowMemory memory;
};

struct Session {
    DesktopOptions options;
    std::optional<Running> running;
};

void open_main_window(GtkApplication* application, Session& session) {
    // The data folder first, so that the early lookup finds the token file. It
    // cannot stop the start: a data folder that cannot be made only leaves the
    // token store without its fallback file.
    init_token_folder();
    Running& running = session.running.emplace(session.options);
    gtk_window_set_application(running.window, application);
    install_window_shortcuts(application, running.window);
    g_signal_connect(running.window, "destroy", G_CALLBACK(on_window_destroy), &running.memory);
    g_signal_connect(running.view, "close", G_CALLBACK(on_view_close), running.window);

    webkit_web_view_load_uri(running.view, std::string(start_address).c_str());
    gtk_widget_show_all(GTK_WIDGET(running.window));
    gtk_widget_grab_focus(GTK_WIDGET(running.view));
}

// The first launch opens the window; every later launch, which GApplication
// forwards here from the other process, brings that window to the front with
// the focus, since the user asked for the program again.
void on_activate(GtkApplication* application, gpointer data) {
    auto& session = *static_cast<Session*>(data);
    if (!session.running) {
        open_main_window(application, session);
        return;
    }
    gtk_window_present(session.running->window);
}

// How long the process that owns the application id may take to say what it
// is: it answers from its GUI thread, which may be busy with a command.
constexpr gint owner_answer_limit_ms = 10000;

// GApplication's object path for an application id: the id with its dots as
// slashes and its hyphens as underscores.
std::string application_object_path() {
    std::string path = "/" + std::string(application_id);
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    return path;
}

// Why the process that owns the application id on the session bus is not this
// program answering there, or nothing when it is. GApplication hands a later
// start's activation to the owner without waiting for a reply, so a process
// that took the name first and is not this program would swallow every start
// without a window or a word.
std::optional<std::string> owner_refusal(GApplication* application) {
    GDBusConnection* bus = g_application_get_dbus_connection(application);
    if (!bus) return std::nullopt;
    GError* raw_error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus, std::string(application_id).c_str(), application_object_path().c_str(), "org.freedesktop.DBus.Properties",
        "Get", g_variant_new("(ss)", "org.gtk.Application", "Busy"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, owner_answer_limit_ms, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (reply) return std::nullopt;
    return error ? error->message : "no answer";
}

}  // namespace

int run_desktop_app(const DesktopOptions& options) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << "error while running the desktop app: " << display_failure_reason() << '\n';
        return 101;
    }
    gtk_window_set_default_icon_name(std::string(application_id).c_str());

    // One process per session bus owns the application id. A later launch only
    // asks that process to show its window and ends with status 0, so two
    // windows never share state.json, the keyring item and the web view's
    // data. Without a session bus GApplication runs this process on its own.
    Session session{options, std::nullopt};
    GObjectPtr<GtkApplication> application(
        gtk_application_new(std::string(application_id).c_str(), G_APPLICATION_DEFAULT_FLAGS));
    g_signal_connect(application.get(), "activate", G_CALLBACK(on_activate), &session);
    // Registering asks the process that owns the id, if any, for its actions;
    // an owner that is not a GApplication fails that with a D-Bus error.
    GError* raw_error = nullptr;
    const bool registered = g_application_register(G_APPLICATION(application.get()), nullptr, &raw_error);
    GErrorPtr error(raw_error);
    std::optional<std::string> refusal;
    if (!registered && error && error->domain == G_DBUS_ERROR)
        refusal = error->message;
    else if (registered && g_application_get_is_remote(G_APPLICATION(application.get())))
        refusal = owner_refusal(G_APPLICATION(application.get()));
    if (refusal) {
        std::cerr << "error while running the desktop app: another process holds the name " << application_id
                  << " on the session bus and does not answer as " << product_name << " (" << *refusal
                  << "); end that process, or start this one on another session bus\n";
        // The process ends now. Finalizing an application that registered but
        // never ran would only add GIO's warning about it to the reason above.
        (void)application.release();
        return 1;
    }
    if (!registered) {
        std::cerr << "error while running the desktop app: " << (error ? error->message : "cannot register") << '\n';
        return 1;
    }
    // The command line was read already; GApplication gets none of it.
    const int status = g_application_run(G_APPLICATION(application.get()), 0, nullptr);
    // Reached when the activation went to the process that owns the id, or
    // when this process could not register (GApplication printed why).
    if (session.running) end_process_now();
    return status;
}

}  // namespace voxtane::gui
