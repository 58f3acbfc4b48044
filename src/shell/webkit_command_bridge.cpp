#include "shell/webkit_command_bridge.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/assets.hpp"
#include "common/glib_handles.hpp"
#include "common/random_hex.hpp"
#include "shell/webkit_handles.hpp"

namespace voxtane::gui {

namespace {

// The script message handler the bridge script posts to; the script below is
// built around this one name.
constexpr std::string_view handler_name = "voxtane";

// Defines window.voxtane.invoke(command, args) -> Promise. Every reply is an
// envelope, {ok: true, value} or {ok: false, error}, because a script message
// reply can only resolve with a value or reject with an Error; the page must
// instead see the command's {code, message} object or the host's plain text.
// The envelope travels as JSON text: WebKit carries a reply object over as an
// unordered dictionary, and member order is part of every answer.
//
// WebKit offers the message handler to every frame and tells the handler
// nothing about the sender, so each message carries a key that only this
// script knows: it is injected into the top frame alone, keeps the key in its
// closure, and a document in any other frame cannot read it.
constexpr std::string_view bridge_script_before_handler = R"js(
(() => {
    const handler = window.webkit.messageHandlers.)js";
constexpr std::string_view bridge_script_before_key = R"js(;
    const post = handler.postMessage.bind(handler);
    const key = )js";
constexpr std::string_view bridge_script_after_key = R"js(;
    // Arguments JSON cannot carry would make a message the program cannot
    // read, and so a call it never answers: they are refused at once instead.
    const asJson = (command, args) => {
        let text;
        try {
            text = JSON.stringify(args);
        } catch {
            text = undefined;
        }
        if (text === undefined)
            throw { code: 'server', message: `The arguments of ${String(command)} cannot be sent as JSON` };
        return JSON.parse(text);
    };
    const invoke = (command, args) =>
        new Promise((resolve) =>
            resolve(post({ key, command, args: args === undefined ? null : asJson(command, args) })))
            .then((text) => {
                const reply = typeof text === 'string' ? JSON.parse(text) : null;
                if (reply && reply.ok === true) return reply.value;
                throw reply && reply.ok === false ? reply.error : 'the program did not take this call';
            });
    Object.defineProperty(window, 'voxtane', { value: Object.freeze({ invoke }), enumerable: true });
})();
)js";

// 128 random bits as hex, new for every process.
std::string new_bridge_key() {
    std::array<unsigned char, 16> random{};
    // The kernel's random source cannot fail once it is ready, and the page is
    // not safe to serve without a key.
    if (!fill_random(random)) std::abort();
    return to_hex(random);
}

using ReplyPtr = WebKitScriptMessageReplyPtr;

// One pending call: answered once, on the GUI thread, in the JavaScript
// context the message came from.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)),
          m_context(JSC_CONTEXT(g_object_ref(context))),
          m_gui_thread(std::this_thread::get_id()) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    ~PendingReply() {
#if !defined(NDEBUG) || defined(VOXTANE_GUI_THREAD_CHECKS)
        // WebKit's objects belong to the GUI thread; releasing the reply or its
        // context on a worker races with WebKit itself. Whoever ends up holding
        // the last answer callback must let go of it there.
        if (std::this_thread::get_id() != m_gui_thread) {
            std::fputs("a command reply was released off the GUI thread\n", stderr);
            std::abort();
        }
#endif
    }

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
    std::thread::id m_gui_thread;
};

struct BridgeState {
    WebKitWebView* view;
    Dispatcher& dispatcher;
    std::string key;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
    auto& bridge = *static_cast<BridgeState*>(data);
    // Only the top frame of the program's own page may call commands: a
    // message from any other document, or without the key that only the top
    // frame's bridge script holds, is dropped unanswered.
    if (!is_app_page(webkit_web_view_get_uri(bridge.view))) return TRUE;
    GCharPtr text(jsc_value_to_json(message, 0));
    const Json call = text ? Json::parse(text.get(), nullptr, false) : Json();
    if (!call.is_object() || !call.contains("key") || call["key"] != bridge.key) return TRUE;

    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    if (!call.contains("command") || !call["command"].is_string()) {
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
    // Lives as long as the process: the manager may deliver messages until exit.
    auto* state = new BridgeState{view, dispatcher, new_bridge_key()};

    const std::string page_pattern = std::string(app_origin) + "/*";
    const gchar* allowed_pages[] = {page_pattern.c_str(), nullptr};
    const std::string source = std::string(bridge_script_before_handler) + std::string(handler_name) +
                               std::string(bridge_script_before_key) + "'" + state->key + "'" +
                               std::string(bridge_script_after_key);
    WebKitUserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed_pages,
                                                      nullptr));
    webkit_user_content_manager_add_script(manager, script.get());

    const std::string handler(handler_name);
    const std::string signal = "script-message-with-reply-received::" + handler;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_script_message), state);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), nullptr);
}

}  // namespace voxtane::gui
