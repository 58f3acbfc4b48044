// A Secret Service of the tests' own, for the ways a real one fails to answer:
//   voxtane-test-secret-service silent        takes every call and never answers
//   voxtane-test-secret-service slow MS       answers every call after MS milliseconds: no items
//   voxtane-test-secret-service prompt        holds one locked item; unlocking it needs a prompt
//   voxtane-test-secret-service portal N      the Secret portal of a sandbox, whose first N
//                                             requests never answer (as when libsecret
//                                             misses the answer)
// It owns org.freedesktop.secrets (or, as the portal, org.freedesktop.portal.Desktop)
// on the session bus and prints "ready" once it does. The portal prints
// "request N" for each key asked of it. In "prompt" mode it prints "prompt shown" each time a prompt is asked
// to show itself; SIGUSR1 then dismisses the prompt, SIGUSR2 unlocks (after
// which the keyring is open and holds no item for the program).

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/stand_in_service.hpp"

namespace {

using voxtane::test::own_name_and_serve;
using voxtane::test::request_path;
using voxtane::test::say;

constexpr const char* introspection = R"(
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession"><arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/></method>
    <method name="SearchItems"><arg type="a{ss}" direction="in"/>
      <arg type="ao" direction="out"/><arg type="ao" direction="out"/></method>
    <method name="Unlock"><arg type="ao" direction="in"/>
      <arg type="ao" direction="out"/><arg type="o" direction="out"/></method>
    <method name="ReadAlias"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg type="b"/><arg type="v"/></signal>
  </interface>
</node>)";

constexpr const char* item_path = "/org/freedesktop/secrets/collection/login/1";
constexpr const char* collection_path = "/org/freedesktop/secrets/collection/login";

enum class Mode { silent, slow, prompt };

struct Service {
    Mode mode = Mode::silent;
    guint delay_ms = 0;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    bool unlocked = false;
    int prompts = 0;
    std::string open_prompt;  // the path of the prompt being shown, if any
    std::vector<guint> registrations;
};

GVariant* paths(std::initializer_list<const char*> list) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("ao"));
    for (const char* path : list) g_variant_builder_add(&builder, "o", path);
    return g_variant_builder_end(&builder);
}

GVariant* answer_of(Service& service, std::string_view method, const std::string& object_path) {
    if (method == "OpenSession")
        return g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/1");
    if (method == "ReadAlias") return g_variant_new("(o)", collection_path);
    if (method == "SearchItems") {
        if (service.mode == Mode::prompt && !service.unlocked)
            return g_variant_new("(@ao@ao)", paths({}), paths({item_path}));
        return g_variant_new("(@ao@ao)", paths({}), paths({}));
    }
    if (method == "Unlock") {
        if (service.unlocked) return g_variant_new("(@ao@o)", paths({item_path}), g_variant_new_object_path("/"));
        const std::string prompt = "/org/freedesktop/secrets/prompt/p" + std::to_string(++service.prompts);
        return g_variant_new("(@aoo)", paths({}), prompt.c_str());
    }
    if (method == "Prompt") {
        service.open_prompt = object_path;
        say("prompt shown");
        return g_variant_new("()");
    }
    return g_variant_new("()");
}

struct Delayed {
    GDBusMethodInvocation* invocation;
    GVariant* answer;
};

void on_method_call(GDBusConnection*, const gchar*, const gchar* object_path, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& service = *static_cast<Service*>(data);
    if (service.mode == Mode::silent) {
        // Kept, never answered: the caller waits until its own limit.
        g_object_ref(invocation);
        return;
    }
    // Secrets travel unencrypted only: an encrypted session is refused as a
    // real service refuses an algorithm it lacks, and libsecret asks again
    // for a plain one.
    if (std::string_view(method) == "OpenSession") {
        const gchar* algorithm = nullptr;
        g_variant_get_child(parameters, 0, "&s", &algorithm);
        if (std::string_view(algorithm) != "plain") {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                       "only plain sessions");
            return;
        }
    }
    GVariant* answer = answer_of(service, method, object_path);
    if (service.mode == Mode::slow) {
        g_timeout_add(
            service.delay_ms,
            [](gpointer data) -> gboolean {
                auto* delayed = static_cast<Delayed*>(data);
                g_dbus_method_invocation_return_value(delayed->invocation, delayed->answer);
                delete delayed;
                return G_SOURCE_REMOVE;
            },
            new Delayed{invocation, answer});
        return;
    }
    g_dbus_method_invocation_return_value(invocation, answer);
}

void complete_prompt(Service& service, bool dismissed) {
    if (service.open_prompt.empty()) return;
    if (!dismissed) service.unlocked = true;
    GVariant* result = dismissed ? g_variant_new_string("") : paths({item_path});
    g_dbus_connection_emit_signal(service.connection, nullptr, service.open_prompt.c_str(),
                                  "org.freedesktop.Secret.Prompt", "Completed",
                                  g_variant_new("(b@v)", dismissed, g_variant_new_variant(result)), nullptr);
    g_dbus_connection_flush_sync(service.connection, nullptr, nullptr);
    service.open_prompt.clear();
    say(dismissed ? "prompt dismissed" : "prompt unlocked");
}

const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};

// Every prompt's path answers, whatever its number.
gchar** enumerate(GDBusConnection*, const gchar*, const gchar*, gpointer) {
    return static_cast<gchar**>(g_new0(gchar*, 1));
}

GDBusInterfaceInfo** introspect(GDBusConnection*, const gchar*, const gchar*, const gchar*, gpointer data) {
    auto& service = *static_cast<Service*>(data);
    auto** interfaces = g_new0(GDBusInterfaceInfo*, 3);
    interfaces[0] = g_dbus_interface_info_ref(service.node->interfaces[0]);
    interfaces[1] = g_dbus_interface_info_ref(service.node->interfaces[1]);
    return interfaces;
}

const GDBusInterfaceVTable* dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                     gpointer* out_data, gpointer data) {
    *out_data = data;
    return &vtable;
}

const GDBusSubtreeVTable subtree = {enumerate, introspect, dispatch, {}};

// The Secret portal: RetrieveSecret writes the app's 64-byte key to the
// descriptor it is given, and answers on the request's own object, as the
// desktop's portal does, with a Response signal after the method's reply.
constexpr const char* portal_introspection = R"(
<node>
  <interface name="org.freedesktop.portal.Secret">
    <method name="RetrieveSecret"><arg type="h" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

struct Portal {
    int unanswered = 0;  // how many of the first requests get no Response
    int requests = 0;
};

void on_portal_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar*,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& portal = *static_cast<Portal*>(data);
    const int number = ++portal.requests;
    std::printf("request %d\n", number);
    std::fflush(stdout);
    gint32 index = -1;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(h@a{sv})", &index, &options);
    const std::string path = request_path(sender, options);
    g_variant_unref(options);
    GUnixFDList* fds = g_dbus_message_get_unix_fd_list(g_dbus_method_invocation_get_message(invocation));
    const int fd = fds ? g_unix_fd_list_get(fds, index, nullptr) : -1;
    const bool answers = number > portal.unanswered;
    if (fd >= 0) {
        if (answers) {
            const std::string key(64, 'k');
            if (write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) std::perror("write");
        }
        close(fd);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    if (!answers) return;
    // The desktop's portal answers once it has asked the keyring: a moment
    // after the reply, which libsecret before 0.21 needs to listen in time.
    struct Answer {
        GDBusConnection* connection;
        std::string sender;
        std::string path;
    };
    g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
            auto* answer = static_cast<Answer*>(data);
            g_dbus_connection_emit_signal(
                answer->connection, answer->sender.c_str(), answer->path.c_str(), "org.freedesktop.portal.Request",
                "Response", g_variant_new("(u@a{sv})", 0u, g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                nullptr);
            delete answer;
            return G_SOURCE_REMOVE;
        },
        new Answer{connection, sender, path});
}

GVariant* portal_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                          gpointer) {
    return g_variant_new_uint32(1);
}

const GDBusInterfaceVTable portal_vtable = {on_portal_call, portal_property, nullptr, {}};

}  // namespace

int main(int argc, char** argv) {
    Service service;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "silent")
        service.mode = Mode::silent;
    else if (mode == "slow" && argc > 2)
        service.mode = Mode::slow, service.delay_ms = static_cast<guint>(std::atoi(argv[2]));
    else if (mode == "prompt")
        service.mode = Mode::prompt;
    else if (mode != "portal" || argc < 3) {
        std::fprintf(stderr, "usage: %s silent | slow MS | prompt | portal N\n", argv[0]);
        return 2;
    }
    Portal portal{std::atoi(argc > 2 ? argv[2] : "0"), 0};
    const bool as_portal = mode == "portal";
    GError* error = nullptr;
    service.connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!service.connection) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    service.node = g_dbus_node_info_new_for_xml(as_portal ? portal_introspection : introspection, nullptr);
    if (as_portal) {
        g_dbus_connection_register_object(service.connection, "/org/freedesktop/portal/desktop",
                                          service.node->interfaces[0], &portal_vtable, &portal, nullptr, nullptr);
    } else {
        g_dbus_connection_register_object(service.connection, "/org/freedesktop/secrets", service.node->interfaces[0],
                                          &vtable, &service, nullptr, nullptr);
        g_dbus_connection_register_subtree(service.connection, "/org/freedesktop/secrets/prompt", &subtree,
                                           G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES, &service, nullptr,
                                           nullptr);
    }
    g_unix_signal_add(
        SIGUSR1,
        [](gpointer data) -> gboolean {
            complete_prompt(*static_cast<Service*>(data), true);
            return G_SOURCE_CONTINUE;
        },
        &service);
    g_unix_signal_add(
        SIGUSR2,
        [](gpointer data) -> gboolean {
            complete_prompt(*static_cast<Service*>(data), false);
            return G_SOURCE_CONTINUE;
        },
        &service);
    own_name_and_serve(service.connection, as_portal ? "org.freedesktop.portal.Desktop" : "org.freedesktop.secrets");
    return 0;
}
