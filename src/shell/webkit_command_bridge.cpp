#include "shell/webkit_command_bridge.hpp"

#include <memory>
#include <string>

#include "common/glib_handles.hpp"
#include "app/assets.hpp"

namespace voxtane::gui {

namespace {

constexpr const char* handler_name = "voxtane";

// Defines window.voxtane.invoke(command, args) -> Promise. Every reply is an
// envelope, {ok: true, value} or {ok: false, error}, because a script message
// reply can only resolve with a value or reject with an Error; the page must
// instead see the command's {code, message} object or the host's plain text.
// The envelope travels as JSON text: WebKit carries a reply object over as an
// unordered dictionary, and member order is part of every answer.
constexpr const char* bridge_script = R"js(
(() => {
    const handler = window.webkit.messageHandlers.voxtane;
    const invoke = (command, args) =>
        new Promise((resolve) => resolve(handler.postMessage({ command, args: args === undefined ? null : args })))
            .then((text) => {
                const reply = typeof text === 'string' ? JSON.parse(text) : null;
                if (reply && reply.ok === true) return reply.value;
                throw reply && reply.ok === false ? reply.error : 'the program did not take this call';
            });
    Object.defineProperty(window, 'voxtane', { value: Object.freeze({ invoke }), enumerable: true });
})();
)js";

using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReleaseWith<webkit_script_message_reply_unref>>;

// One pending call: answered once, on the GUI thread, in the JavaScript
// context the message came from.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)), m_context(JSC_CONTEXT(g_object_ref(context))) {}

    void send(const Answer& answer) {
        Json envelope = Json::object();
        envelope["ok"] = answer.kind == Answer::Kind::value;
        envelope[answer.kind == Answer::Kind::value ? "value" : "error"] = answer.payload;
        // Text from tools or files may hold invalid UTF-8; it must not take the GUI thread down.
        const std::string text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
        GObjectPtr<JSCValue> value(jsc_value_new_string(m_context.get(), text.c_str()));
        webkit_script_message_reply_return_value(m_reply.get(), value.get());
    }

private:
    ReplyPtr m_reply;
    GObjectPtr<JSCContext> m_context;
};

struct BridgeState {
    WebKitWebView* view;
    Dispatcher& dispatcher;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
    auto& bridge = *static_cast<BridgeState*>(data);
    // Only the program's own page may call commands: a message from any other
    // document is dropped unanswered.
    if (!is_app_page(webkit_web_view_get_uri(bridge.view))) return TRUE;

    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    GCharPtr text(jsc_value_to_json(message, 0));
    const Json call = text ? Json::parse(text.get(), nullptr, false) : Json();
    if (!call.is_object() || !call.contains("command") || !call["command"].is_string()) {
        pending->send({Answer::Kind::host_rejection, "a command name must be a string"});
        return TRUE;
    }
    const auto name = call["command"].get<std::string>();
    const Json arguments = call.contains("args") ? call["args"] : Json();
    const Taken taken =
        bridge.dispatcher.dispatch(name, arguments, [pending](Answer answer) { pending->send(answer); });
    if (taken == Taken::no) pending->send({Answer::Kind::host_rejection, unknown_command_text(name)});
    return TRUE;
}

}  // namespace

bool is_app_page(const char* uri) {
    if (!uri) return false;
    const std::string_view address(uri);
    const std::string page_prefix = std::string(app_origin) + "/";
    return address == app_origin || address.starts_with(page_prefix);
}

void install_command_bridge(WebKitUserContentManager* manager, WebKitWebView* view, Dispatcher& dispatcher) {
    const std::string page_pattern = std::string(app_origin) + "/*";
    const gchar* allowed_pages[] = {page_pattern.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed_pages, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);

    // Lives as long as the process: the manager may deliver messages until exit.
    auto* state = new BridgeState{view, dispatcher};
    const std::string signal = std::string("script-message-with-reply-received::") + handler_name;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_script_message), state);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name, nullptr);
}

}  // namespace voxtane::gui
