#include "shell/webkit_command_bridge.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/assets.hpp"
#include "common/glib_handles.hpp"
#include "common/random_hex.hpp"
#include "common/strict_json.hpp"
#include "shell/webkit_handles.hpp"

namespace voxtane::gui {

namespace {

// The bridge script sends each call as a POST of JSON text to this path on
// the page's own host, and the answer comes back as the response's JSON text:
// a request of the program's own scheme, which the program answers itself.
// A WebKit script message would carry the same text, but WebKit hands every
// message to the program as a JavaScript value, and to make one it starts a
// JavaScript engine in the program's own process: 6 MiB more resident memory
// there, for reading a few lines of JSON (bench/README.md). The request is an
// XMLHttpRequest rather than a fetch, whose streams cost the web process
// about 2.5 MiB more.
constexpr std::string_view call_path = "/.bridge/call";
// Far above any call the page makes; a longer body is refused unread.
constexpr std::size_t max_call_bytes = std::size_t{1} << 20;

// Defines window.voxtane.invoke(command, args) -> Promise. Every reply is an
// envelope, {ok: true, value} or {ok: false, error}, so that the page sees the
// command's {code, message} object or the host's plain text as it was sent.
//
// Any document could send such a request, and WebKit tells the program nothing
// about the frame a request comes from, so each call carries a key that only
// this script knows: it is injected into the top frame alone, keeps the key in
// its closure, and a document in any other frame cannot read it.
//
// Everything the key passes through is taken when the script runs, before any
// other script of the page: a frame of the same origin reaches the top frame's
// globals through `parent`, and a JSON.stringify, an XMLHttpRequest method or
// an Object.prototype.toJSON put there later would otherwise see the key. The
// request's text is put together from strings for the same reason. Calls are
// answered only while the page holds no frame, so that no frame's script can
// use the bridge through `parent` either: the page itself never makes one.
constexpr std::string_view bridge_script_before_address = R"js(
(() => {
    const Xhr = window.XMLHttpRequest;
    const Call = Promise;
    const apply = Reflect.apply;
    const stringify = JSON.stringify;
    const parse = JSON.parse;
    const { open, send } = Xhr.prototype;
    const listen = EventTarget.prototype.addEventListener;
    const getter = (owner, name) => {
        for (let holder = owner; holder; holder = Object.getPrototypeOf(holder)) {
            const found = Object.getOwnPropertyDescriptor(holder, name);
            if (found) return found.get;
        }
    };
    const statusOf = getter(Xhr.prototype, 'status');
    const textOf = getter(Xhr.prototype, 'responseText');
    const frameCount = getter(window, 'length');
    const address = )js";
constexpr std::string_view bridge_script_before_key = R"js(;
    const key = )js";
constexpr std::string_view bridge_script_after_key = R"js(;
    // Arguments JSON cannot carry would make a call the program cannot read,
    // and so a call it never answers: they are refused at once instead.
    const asJsonText = (command, args) => {
        let text;
        try {
            text = stringify(args);
        } catch {
            text = undefined;
        }
        if (text === undefined)
            throw { code: 'server', message: `The arguments of ${String(command)} cannot be sent as JSON` };
        return text;
    };
    const post = (body) =>
        new Call((resolve) => {
            const request = new Xhr();
            apply(open, request, ['POST', address]);
            apply(listen, request, ['load', () =>
                resolve(apply(statusOf, request, []) === 200 ? apply(textOf, request, []) : null)]);
            apply(listen, request, ['error', () => resolve(null)]);
            apply(listen, request, ['abort', () => resolve(null)]);
            apply(send, request, [body]);
        });
    const invoke = (command, args) =>
        new Call((resolve) => {
            if (apply(frameCount, window, []) !== 0) throw 'the program answers its page only while it holds no frame';
            const argsText = args === undefined ? 'null' : asJsonText(command, args);
            const commandText = typeof command === 'string' ? stringify(command) : 'null';
            resolve(post('{"key":' + stringify(key) + ',"command":' + commandText + ',"args":' + argsText + '}'));
        }).then((text) => {
            const reply = typeof text === 'string' ? parse(text) : null;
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

// One pending call: answered once, on the GUI thread, as the response to the
// request that carried it.
class PendingReply {
public:
    explicit PendingReply(WebKitURISchemeRequest* request)
        : m_request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), m_gui_thread(std::this_thread::get_id()) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    ~PendingReply() {
#if !defined(NDEBUG) || defined(VOXTANE_GUI_THREAD_CHECKS)
        // WebKit's objects belong to the GUI thread; releasing the request on
        // a worker races with WebKit itself. Whoever ends up holding the last
        // answer callback must let go of it there.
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
        auto* text = new std::string(envelope.dump(-1, ' ', false, Json::error_handler_t::replace));
        const auto size = static_cast<gint64>(text->size());
        GBytesPtr bytes(g_bytes_new_with_free_func(
            text->data(), text->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, text));
        GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
        GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
        webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
        webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
        webkit_uri_scheme_request_finish_with_response(m_request.get(), response.get());
    }

private:
    GObjectPtr<WebKitURISchemeRequest> m_request;
    std::thread::id m_gui_thread;
};

// The request's body, when it has one of at most `max_call_bytes`.
std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
    GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
    if (!body) return std::nullopt;
    std::string text;
    for (;;) {
        char chunk[16384];
        gsize got = 0;
        if (!g_input_stream_read_all(body.get(), chunk, sizeof chunk, &got, nullptr, nullptr)) return std::nullopt;
        text.append(chunk, got);
        if (text.size() > max_call_bytes) return std::nullopt;
        if (got < sizeof chunk) return text;
    }
}

// A request that is no call of the top frame's bridge script ends as a
// failed load: the page's fetch rejects, and nothing is answered.
void refuse(WebKitURISchemeRequest* request) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not a call of the page"));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace

struct CommandBridge {
    WebKitWebView* view;
    Dispatcher& dispatcher;
    std::string key;
};

bool answer_bridge_call(CommandBridge& bridge, WebKitURISchemeRequest* request) {
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    if (!path || std::string_view(path) != call_path) return false;
    // Only the top frame of the program's own page may call commands: a call
    // from any other document, from another view, or without the key that
    // only the top frame's bridge script holds, runs nothing and fails to load.
    const gchar* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::string_view(method) != "POST" ||
        webkit_uri_scheme_request_get_web_view(request) != bridge.view ||
        !is_app_page(webkit_web_view_get_uri(bridge.view))) {
        refuse(request);
        return true;
    }
    const auto text = read_body(request);
    // A call nested too deep for the program to take is refused as it is read,
    // before anything copies, compares or prints it.
    auto parsed = text ? parse_json_strict(*text) : std::unexpected(std::string("no body"));
    if (!parsed || !parsed->is_object()) {
        refuse(request);
        return true;
    }
    Json& call = *parsed;
    if (auto key = call.find("key"); key == call.end() || *key != bridge.key) {
        refuse(request);
        return true;
    }

    auto pending = std::make_shared<PendingReply>(request);
    if (!call.contains("command") || !call["command"].is_string()) {
        pending->send({Answer::Kind::host_rejection, "a command name must be a string"});
        return true;
    }
    const auto name = call["command"].get<std::string>();
    Json arguments;
    if (auto args = call.find("args"); args != call.end()) arguments = std::move(*args);
    const Taken taken =
        bridge.dispatcher.dispatch(name, std::move(arguments), [pending](Answer answer) { pending->send(answer); });
    if (taken == Taken::no) pending->send({Answer::Kind::host_rejection, unknown_command_text(name)});
    return true;
}

bool is_app_page(const char* uri) {
    if (!uri) return false;
    const std::string_view address(uri);
    const std::string page_prefix = std::string(app_origin) + "/";
    return address == app_origin || address.starts_with(page_prefix);
}

CommandBridge& install_command_bridge(WebKitUserContentManager* manager, WebKitWebView* view, Dispatcher& dispatcher) {
    // Lives as long as the process: the page may call until exit.
    auto* bridge = new CommandBridge{view, dispatcher, new_bridge_key()};

    const std::string page_pattern = std::string(app_origin) + "/*";
    const gchar* allowed_pages[] = {page_pattern.c_str(), nullptr};
    const std::string source = std::string(bridge_script_before_address) + "'" + std::string(app_origin) +
                               std::string(call_path) + "'" + std::string(bridge_script_before_key) + "'" +
                               bridge->key + "'" + std::string(bridge_script_after_key);
    WebKitUserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed_pages,
                                                      nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
    return *bridge;
}

}  // namespace voxtane::gui
