// A desktop portal of the tests' own that takes requests to open an address
// and never answers them, in both ways GLib can meet that:
//   - GLib 2.74 first asks the properties of the OpenURI interface, with a
//     blocking call that gives up only after 25 s: that question is never
//     answered, not even with an error;
//   - then, and at once in later GLib, it calls OpenURI: that gets its
//     request's path, as from a real portal, and the request's Response never
//     comes, as when a program chooser is left open.
//   voxtane-test-open-uri-portal
// It owns org.freedesktop.portal.Desktop on the session bus and prints "ready"
// once it does, then "holding" for each question or request it leaves
// unanswered. Its proxy resolver answers "direct" to everything, as a desktop
// without a proxy does: GIO in portal mode asks it before any connection, the
// driver's to the window included. Every other call gets an error at once.

#include <gio/gio.h>

#include <cstdio>
#include <string>

#include "support/stand_in_service.hpp"

namespace {

using voxtane::test::own_name_and_serve;
using voxtane::test::request_path;
using voxtane::test::say;

constexpr const char* portal_path = "/org/freedesktop/portal/desktop";

constexpr const char* introspection = R"(
<node>
  <interface name="org.freedesktop.portal.OpenURI">
    <method name="OpenURI"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.ProxyResolver">
    <method name="Lookup"><arg type="s" direction="in"/><arg type="as" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

bool asks_open_uri_properties(GDBusMessage* message) {
    if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return false;
    if (g_strcmp0(g_dbus_message_get_path(message), portal_path) != 0 ||
        g_strcmp0(g_dbus_message_get_interface(message), "org.freedesktop.DBus.Properties") != 0 ||
        g_strcmp0(g_dbus_message_get_member(message), "GetAll") != 0)
        return false;
    GVariant* body = g_dbus_message_get_body(message);
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(s)"))) return false;
    const gchar* interface = nullptr;
    g_variant_get(body, "(&s)", &interface);
    return g_strcmp0(interface, "org.freedesktop.portal.OpenURI") == 0;
}

// Runs on GDBus's own thread, before any dispatch: a message taken here is
// never answered, not even with an error.
GDBusMessage* hold(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (!incoming || !asks_open_uri_properties(message)) return message;
    g_object_unref(message);
    say("holding");
    return nullptr;
}

void on_lookup(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
               GDBusMethodInvocation* invocation, gpointer) {
    const gchar* direct[] = {"direct://", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", direct));
}

GVariant* version(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) {
    return g_variant_new_uint32(1);
}

const GDBusInterfaceVTable resolver_vtable = {on_lookup, version, nullptr, {}};

void on_open_uri(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 GDBusMethodInvocation* invocation, gpointer) {
    GVariant* options = g_variant_get_child_value(parameters, 2);
    const std::string path = request_path(sender, options);
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    say("holding");
}

const GDBusInterfaceVTable open_uri_vtable = {on_open_uri, version, nullptr, {}};

}  // namespace

int main() {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    g_dbus_connection_add_filter(connection, hold, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    g_dbus_connection_register_object(connection, portal_path, node->interfaces[0], &open_uri_vtable, nullptr, nullptr,
                                      nullptr);
    g_dbus_connection_register_object(connection, portal_path, node->interfaces[1], &resolver_vtable, nullptr, nullptr,
                                      nullptr);
    own_name_and_serve(connection, "org.freedesktop.portal.Desktop");
    return 0;
}
