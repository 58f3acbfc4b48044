/*
 * Answers every request of the program's own URI scheme in one web context. A request on the app
 * host is first offered to the command bridge, and if it is not a bridge call it is served from
 * the embedded assets. A request on any other host is served the path /not-a-page-file in place of
 * its own. Each answer carries the asset's status, its MIME type and any Content-Security-Policy
 * it comes with.
 */
#include "shell/webkit_asset_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "app/assets.hpp"
#include "common/glib_handles.hpp"

namespace voxtane::gui {

namespace {

constexpr std::string_view app_host = "app";

// The page lives on one host of our scheme; any other host has nothing to serve.
bool is_app_host(const gchar* uri) {
    GUriPtr parsed(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr));
    if (!parsed) return false;
    const gchar* host = g_uri_get_host(parsed.get());
    return host && std::string_view(host) == app_host;
}

void answer_asset_request(WebKitURISchemeRequest* request, gpointer bridge) {
    const bool ours = is_app_host(webkit_uri_scheme_request_get_uri(request));
    // The bridge takes its own path whole, answering or refusing it, so only requests that are not
    // bridge calls fall through to the asset lookup.
    if (ours && answer_bridge_call(*static_cast<CommandBridge*>(bridge), request)) return;
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    ServedAsset served = ours ? serve_asset(path ? path : "/") : serve_asset("/not-a-page-file");

    const auto size = static_cast<gint64>(served.body.size());
    // The body moves to the heap so that its bytes outlive this function; the GBytes free function
    // deletes it when the last reference to the stream goes.
    auto* body = new std::string(std::move(served.body));
    GBytesPtr bytes(g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));

    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(served.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), served.mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served.mime_type.c_str());
    if (served.content_security_policy)
        soup_message_headers_append(headers, "Content-Security-Policy", served.content_security_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, CommandBridge& bridge) {
    const std::string scheme(app_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_asset_request, &bridge, nullptr);
}

}  // namespace voxtane::gui
