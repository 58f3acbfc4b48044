// A process of the tests' own that takes a name on the session bus, as another
// program that happened to take the program's application id would.
//   voxtane-test-name-holder NAME [--actions]
// Without --actions it answers nothing under the name. With it, it answers
// the one question GApplication asks of the owner when it starts (the list of
// actions, empty) at the object path GApplication uses for NAME, and nothing
// else, so that a later start takes it for the running program and hands its
// activation over. It prints "ready" once it owns NAME and serves until SIGTERM.

#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/stand_in_service.hpp"

namespace {

constexpr const char* actions_introspection = R"(
<node>
  <interface name="org.gtk.Actions">
    <method name="DescribeAll">
      <arg type="a{s(bgav)}" name="descriptions" direction="out"/>
    </method>
  </interface>
</node>)";

void on_describe_all(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                     GDBusMethodInvocation* invocation, gpointer) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{s(bgav)})", nullptr));
}

const GDBusInterfaceVTable actions_vtable = {on_describe_all, nullptr, nullptr, {}};

// GApplication's object path for an application id: its dots as slashes,
// its hyphens as underscores.
std::string object_path_of(const char* name) {
    std::string path = std::string("/") + name;
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const bool with_actions = argc == 3 && std::strcmp(argv[2], "--actions") == 0;
    if (argc != 2 && !with_actions) {
        std::fprintf(stderr, "usage: voxtane-test-name-holder NAME [--actions]\n");
        return 2;
    }
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    if (with_actions) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(actions_introspection, nullptr);
        g_dbus_connection_register_object(connection, object_path_of(argv[1]).c_str(), node->interfaces[0],
                                          &actions_vtable, nullptr, nullptr, nullptr);
    }
    voxtane::test::own_name_and_serve(connection, argv[1]);
    return 0;
}
