#include "shell/webkit_locale_memory.hpp"

#include <string>
#include <string_view>

#include "app/assets.hpp"
#include "common/glib_handles.hpp"
#include "shell/webkit_command_bridge.hpp"
#include "shell/webkit_handles.hpp"
#include "storage/saved_locale.hpp"

namespace voxtane::gui {

namespace {

constexpr const char* handler_name = "voxtaneLocale";

// Runs before the page's modules. The page reads and writes local storage as
// it always did; setItem is watched only for the one key it remembers there.
constexpr std::string_view script_before_saved = R"js(
(() => {
    const storage = window.localStorage;
    const key = 'locale';
    const saved = )js";
constexpr std::string_view script_after_saved = R"js(;
    try {
        if (saved !== null && storage.getItem(key) === null) storage.setItem(key, saved);
    } catch {
        // Storage refused: the page then follows the preferred language, as it would anyway.
    }
    const handler = window.webkit.messageHandlers.voxtaneLocale;
    const post = handler.postMessage.bind(handler);
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (name, value) {
        setItem.call(this, name, value);
        if (this === storage && name === key) post(String(value));
    };
})();
)js";

void on_locale_saved(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
    if (!is_app_page(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view)))) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    GCharPtr locale(jsc_value_to_string(value));
    // Only the page's languages are written; anything else is not remembered.
    if (locale) (void)save_locale(locale.get());
}

}  // namespace

void install_locale_memory(WebKitUserContentManager* manager, WebKitWebView* view) {
    // Read once, as the page starts; "en" and "fr" need no quoting beyond their quotes.
    const auto saved = read_saved_locale();
    const std::string source = std::string(script_before_saved) + (saved ? "'" + *saved + "'" : std::string("null")) +
                               std::string(script_after_saved);

    const std::string page_pattern = std::string(app_origin) + "/*";
    const gchar* allowed_pages[] = {page_pattern.c_str(), nullptr};
    WebKitUserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed_pages,
                                                      nullptr));
    webkit_user_content_manager_add_script(manager, script.get());

    const std::string signal = std::string("script-message-received::") + handler_name;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_locale_saved), view);
    webkit_user_content_manager_register_script_message_handler(manager, handler_name);
}

}  // namespace voxtane::gui
