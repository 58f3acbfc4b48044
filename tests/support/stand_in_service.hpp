#pragma once
// What the tests' stand-in D-Bus services share: the lines they print for
// the test to follow, and the end of their main.

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <string>

namespace voxtane::test {

inline void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// A portal request's object path: the caller's unique name without its
// colon, its dots as underscores, then the caller's token ("t" without one).
inline std::string request_path(const char* sender, GVariant* options) {
    std::string name = sender + 1;
    for (char& c : name)
        if (c == '.') c = '_';
    const gchar* token = "t";
    g_variant_lookup(options, "handle_token", "&s", &token);
    return "/org/freedesktop/portal/desktop/request/" + name + "/" + token;
}

// Owns `name` on `connection`, says "ready" once it does, and serves until
// SIGTERM or until the name is lost.
inline void own_name_and_serve(GDBusConnection* connection, const char* name) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(
        SIGTERM,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_bus_own_name_on_connection(
        connection, name, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer) { say("ready"); },
        [](GDBusConnection*, const gchar*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }, loop,
        nullptr);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
}

}  // namespace voxtane::test
